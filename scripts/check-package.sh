#!/usr/bin/env bash
# Checks the Debian package as a ticket office would meet it. Builds the package
# (scripts/build-package.sh), then:
#   - lintian on the package reports no errors (its warnings are printed);
#   - a fresh Debian 12 chroot made with mmdebstrap installs it with
#     `apt-get install ./quorvel_*.deb`, which pulls its dependencies;
#   - the links in /usr/bin are relative, the desktop entry passes desktop-file-validate;
#   - quorvel-read reads a sample ticket (made by libdmtx's own encoder) with exit status 0;
#   - the program, started through /usr/bin/quorvel as an ordinary user under Xvfb, passes the
#     plugin gate and writes that user's ~/.config/quorvel/Quorvel.ini at close, byte-exact.
# Run as root with Debian's package mirror reachable; takes minutes. ctest runs it under the
# label package (ctest -L package), outside the default run.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
mirror=${QUORVEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${QUORVEL_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
code=QV-PACKAGE-0001
user_id=2345

if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: run as root (mmdebstrap, chroot and setpriv need it)" >&2
  exit 1
fi
tools=(mmdebstrap lintian desktop-file-utils)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

./scripts/build-package.sh >&2
deb=$(ls "$PWD"/build-package/quorvel_*.deb)
cmake --build build-package -j"$(nproc)" --target package_sample_ticket >/dev/null

work=$(mktemp -d /tmp/quorvel-package-check.XXXXXX)
cleanup() { rm -rf --one-file-system "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

echo "== lintian $(basename "$deb")"
lintian --display-info "$deb" | tee "$work/lintian.txt" || true
if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors"; else pass "lintian: no errors"; fi

echo "== chroot"
root="$work/root"
# The archive as a Debian 12 station has it: the release, its updates and security updates.
mmdebstrap --quiet --variant=apt --include=passwd bookworm "$root" \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
  "deb $security bookworm-security main"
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
