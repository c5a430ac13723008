#!/usr/bin/env bash
# Checks the Debian package as a ticket office would meet it. Builds the package
# (scripts/build-package.sh), then:
#   - lintian on the package reports no errors (its warnings are printed);
#   - the AppStream metainfo passes appstreamcli validate (without the network) and ties up with
#     the package's desktop entry and icons (validate-tree); no errors (warnings are printed);
#   - a fresh Debian 12 chroot made with mmdebstrap installs it with
#     `apt-get install ./quorvel_*.deb`, which pulls its dependencies;
#   - the links in /usr/bin are relative, the desktop entry passes desktop-file-validate;
#   - quorvel-read reads a sample ticket (made by libdmtx's own encoder) with exit status 0;
#   - the program, started through /usr/bin/quorvel as an ordinary user under Xvfb, passes the
#     plugin gate and writes that user's ~/.config/quorvel/Quorvel.ini at close, byte-exact;
#   - the installed copyright file is machine-readable and names the licence, Apache-2.0.
# The chroot's archive is the one this machine's apt uses: its Debian 12 (bookworm) entries,
# taken from its sources (deb822 .sources files and one-line .list files, wherever apt-config
# says they are). Run as root with those reachable; takes minutes. ctest runs it under the label
# package (ctest -L package), outside the default run.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
release=bookworm
code=QV-PACKAGE-0001
user_id=2345

if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: run as root (mmdebstrap, chroot and setpriv need it)" >&2
  exit 1
fi
tools=(mmdebstrap lintian desktop-file-utils appstream)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

work=$(mktemp -d /tmp/quorvel-package-check.XXXXXX)
cleanup() { rm -rf --one-file-system "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The machine's own apt sources, narrowed to the binary entries of $release and its suites
# (<release>-updates, <release>-security, <release>/updates), each file kept in its own form:
# deb822 stanzas into $work/apt/host.sources, one-line entries into $work/apt/host.list. Options
# (Signed-By, [arch=...], ...) are kept as written; Types and Suites are cut down to the entries
# taken, and disabled stanzas (Enabled: no) are left out.
deb822_entries='
function suite_of_release(s) {
  return s == release || index(s, release "-") == 1 || index(s, release "/") == 1
}
function flush(   n, i, parts, taken) {
  if (fields > 0 && tolower(enabled) !~ /^[ \t]*no[ \t]*$/ && types ~ /(^|[ \t])deb([ \t]|$)/) {
    n = split(suites, parts, /[ \t]+/)
    taken = ""
    for (i = 1; i <= n; i++)
      if (suite_of_release(parts[i])) taken = taken (taken == "" ? "" : " ") parts[i]
    if (taken != "") printf "Types: deb\nSuites: %s\n%s\n\n", taken, others
  }
  fields = 0; types = ""; suites = ""; enabled = ""; others = ""; field = ""
}
/^#/ { next }
/^[ \t]*$/ { flush(); next }
/^[ \t]/ {
  # a continuation line belongs to the field before it
  if (field == "types") types = types " " $0
  else if (field == "suites") suites = suites " " $0
  else if (field != "enabled") others = others "\n" $0
  next
}
{
  fields++
  field = tolower(substr($0, 1, index($0, ":") - 1))
  value = substr($0, index($0, ":") + 1)
  if (field == "types") types = value
  else if (field == "suites") suites = value
  else if (field == "enabled") enabled = value
  else others = others (others == "" ? "" : "\n") $0
}
END { flush() }'
one_line_entries='
{ sub(/#.*/, "") }
$1 != "deb" { next }
{
  rest = $0
  sub(/^[ \t]*deb[ \t]+/, "", rest)
  options = ""
  if (substr(rest, 1, 1) == "[") {
    options = substr(rest, 1, index(rest, "]")) " "
    rest = substr(rest, index(rest, "]") + 1)
    sub(/^[ \t]+/, "", rest)
  }
  split(rest, field, /[ \t]+/)
  suite = field[2]
  sub(/[ \t]+$/, "", rest)
  if (suite == release || index(suite, release "-") == 1 || index(suite, release "/") == 1)
    print "deb " options rest
}'
host_list="" host_parts=""
eval "$(apt-config shell host_list Dir::Etc::sourcelist/f host_parts Dir::Etc::sourceparts/d)"
mkdir -p "$work/apt"
: > "$work/apt/host.sources"
: > "$work/apt/host.list"
for file in "$host_list" "$host_parts"*.list; do
  if [ -f "$file" ]; then awk -v release="$release" "$one_line_entries" "$file" >> "$work/apt/host.list"; fi
done
for file in "$host_parts"*.sources; do
  if [ -f "$file" ]; then awk -v release="$release" "$deb822_entries" "$file" >> "$work/apt/host.sources"; fi
done
archive=()
for file in "$work/apt/host.sources" "$work/apt/host.list"; do
  if [ -s "$file" ]; then archive+=("$file"); fi
done
if [ ${#archive[@]} -eq 0 ]; then
  echo "check-package: this machine's apt sources ($host_list, $host_parts) have no entry for $release" >&2
  exit 1
fi
echo "== the chroot's archive, from this machine's apt sources"
cat "${archive[@]}"

./scripts/build-package.sh >&2
deb=$(ls "$PWD"/build-package/quorvel_*.deb)
cmake --build build-package -j"$(nproc)" --target package_sample_ticket >/dev/null

echo "== lintian $(basename "$deb")"
lintian --display-info "$deb" | tee "$work/lintian.txt" || true
if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors"; else pass "lintian: no errors"; fi

echo "== appstreamcli"
# The package's own files only: the chroot's other packages are not ours to validate.
dpkg-deb -x "$deb" "$work/package"
metainfo=("$work"/package/usr/share/metainfo/*.metainfo.xml)
if [ ! -f "${metainfo[0]}" ]; then
  fail "the package has no AppStream metainfo"
else
  appstreamcli validate --no-net "${metainfo[@]}" 2>&1 | tee "$work/appstream.txt" || true
  appstreamcli validate-tree --no-net "$work/package" 2>&1 | tee -a "$work/appstream.txt" || true
  if grep -q '^ *E: ' "$work/appstream.txt"; then
    fail "appstreamcli reports errors"
  elif [ "$(grep -c 'Validation \(was successful\|failed\)' "$work/appstream.txt")" -ne 2 ]; then
    # Warnings fail appstreamcli's exit status as errors do; its verdict lines show it ran.
    fail "appstreamcli gave no verdict"
  else
    pass "appstreamcli: no errors"
  fi
fi

echo "== copyright"
copyright="$work/package/usr/share/doc/quorvel/copyright"
# The machine-readable format names itself on the first line; lintian checks the rest of its form.
if head -n 1 "$copyright" | grep -qE '^Format: https?://[^ ]*/copyright-format/1\.0/?$' \
  && grep -qx 'License: Apache-2.0' "$copyright" \
  && grep -q '/usr/share/common-licenses/Apache-2.0' "$copyright" \
  && ! grep -qi 'proprietary' "$copyright"; then
  pass "the copyright file is machine-readable and names Apache-2.0"
else
  fail "the copyright file does not name the licence Apache-2.0"
fi

echo "== chroot"
root="$work/root"
mmdebstrap --quiet --variant=apt --include=passwd "$release" "$root" "${archive[@]}"
mkdir -p "$root/root/check"
cp "$deb" "$root/root/check/"
build-package/package_sample_ticket "$root/root/check/sample.png" "$code"
chmod 0755 "$root/root/check"
chmod 0644 "$root/root/check/sample.png"

# The steps inside the chroot run in a mount namespace of their own, so /proc and /dev go away
# with it whatever happens.
cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
root=$1 code=$2 user_id=$3
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

# mmdebstrap leaves no package lists behind.
in_root apt-get update -q >/dev/null
in_root sh -c 'cd /root/check && apt-get install -y -q ./quorvel_*.deb' | tail -n 20
echo "ok: the package installs with apt-get and pulls its dependencies"
in_root dpkg-query -W -f='recommended font: ${Package} ${Status}\n' fonts-thai-tlwg || true

for link in quorvel quorvel-read; do
  target=$(readlink "$root/usr/bin/$link")
  [ "$target" = "../lib/quorvel/$link" ] || { echo "FAIL: /usr/bin/$link -> $target" >&2; exit 1; }
done
echo "ok: /usr/bin links are relative"

line=$(in_root quorvel-read /root/check/sample.png) && status=0 || status=$?
printf '%s\n' "$line"
[ "$status" -eq 0 ] || { echo "FAIL: quorvel-read exit status $status" >&2; exit 1; }
[ "$line" = "$(printf '/root/check/sample.png\t0\t%s\tread' "$code")" ] || { echo "FAIL: quorvel-read line" >&2; exit 1; }
echo "ok: quorvel-read reads the sample ticket, exit status 0"

# The display and an ordinary user.
in_root apt-get install -y -q --no-install-recommends xvfb xauth >/dev/null
in_root useradd --create-home --uid "$user_id" --user-group --shell /bin/sh ticket
home=/home/ticket
in_root setpriv --reuid="$user_id" --regid="$user_id" --init-groups \
  env HOME="$home" USER=ticket QUORVEL_MESSAGE_LOG="$home/messages.log" QUORVEL_AUTOCLOSE_MS=3000 \
  timeout 120 xvfb-run -a -s '-screen 0 1280x800x24' quorvel && status=0 || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the program ended with status $status" >&2; exit 1; }
if [ -s "$root$home/messages.log" ]; then
  echo "FAIL: the program showed messages:" >&2; cat "$root$home/messages.log" >&2; exit 1
fi
echo "ok: the program starts through /usr/bin/quorvel and passes the plugin gate"
settings="$root$home/.config/quorvel/Quorvel.ini"
expected=$(printf '[start_f]\r\nFormVersion=0\r\npatch_export_Text=%s/quorvel\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=FALSE\r\n\r\n' "$home" | od -An -c)
[ -f "$settings" ] && [ "$(od -An -c < "$settings")" = "$expected" ] \
  || { echo "FAIL: $settings is not the designed file" >&2; od -c "$settings" >&2 || true; exit 1; }
[ "$(stat -c %u "$settings")" = "$user_id" ] || { echo "FAIL: $settings is not the user's" >&2; exit 1; }
[ ! -e "$root/usr/lib/quorvel/Quorvel.ini" ] || { echo "FAIL: settings beside the installed program" >&2; exit 1; }
echo "ok: the settings are in ~/.config/quorvel/Quorvel.ini, byte-exact"
INSIDE
unshare --mount --propagation private bash "$work/inside.sh" "$root" "$code" "$user_id" </dev/null \
  || fail "chroot steps"

echo "== desktop-file-validate"
if desktop-file-validate "$root/usr/share/applications/quorvel.desktop"; then
  pass "desktop-file-validate"
else
  fail "desktop-file-validate"
fi

echo "== $(( $(date +%s) - started )) s"
if [ "$failures" -gt 0 ]; then
  echo "check-package: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package: all checks passed"
