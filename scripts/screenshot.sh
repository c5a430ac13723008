#!/usr/bin/env bash
# Takes the README's pictures of the real window on a virtual display (Xvfb with openbox, so the
# frame and caption show). The program runs from the sample tickets the build makes
# ("Folder: <path>/build/samples") and is driven with xdotool as an operator would:
#
#   <out>/window.png             grid at 3 columns, Start Scan, then the read button three
#                                times: three tickets filed and listed, the fourth in the strip
#   <out>/window-continuous.png  "scan ต่อเนื่องทีละแผ่น" checked and Start Scan: every sample
#                                ticket read, the run ended with "No Image !"
#   <out>/window-th.png          the same continuous run under LANG=th_TH.UTF-8: the status
#                                bar and the program's own texts in Thai
#   <out>/review.png             a continuous run over the sample tickets and three pages the
#                                station can't file (quorvel-review-pages), then the Review
#                                button: the panel with its three pages
#   <out>/review-decided.png     the first keyed from its printed code (Enter), the second set
#                                aside with a word: the third waits
#   <out>/review-th.png          the panel under LANG=th_TH.UTF-8
#
# The screen is 1280 x 800, an operator's laptop: the window and its status bar must fit whole.
#
# ./scripts/screenshot.sh [output folder, default docs]
# Builds with ./run.sh --build-only (quick when nothing changed). Every wait has a time limit;
# the program, its settings, export folder and work folder live in a temporary folder that is
# removed at the end. Set QUORVEL_SHOT_KEEP=1 to keep that folder (its path is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
mkdir -p "$out"

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v openbox >/dev/null || missing+=(openbox)
command -v import >/dev/null || missing+=(imagemagick)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v xwininfo >/dev/null || missing+=(x11-utils)
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
fi
./run.sh --build-only >/dev/null
samples="$PWD/build/samples"
review_pages="$PWD/build/quorvel-review-pages"
sample_count=$(grep -c . "$samples/codes.txt")

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${QUORVEL_SHOT_KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
# On failure the screen as it was is kept for a look, with the temporary folder.
fail() {
  echo "screenshot: $*" >&2
  if [ -n "${DISPLAY:-}" ] && import -window root "$work/failure.png" 2>/dev/null; then
    QUORVEL_SHOT_KEEP=1
    echo "screenshot: the screen at the failure is $work/failure.png" >&2
  fi
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1 start=$SECONDS
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS - start < limit)) || return 1
    sleep 0.2
  done
}

# The virtual display, on a free display number that Xvfb picks itself.
screen_w=1280
screen_h=800
Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")
DISPLAY=$DISPLAY openbox >/dev/null 2>&1 &
pids+=($!)
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  fail "openbox did not start"

# One run of the program with fresh settings (Quorvel.ini beside the copied program), its own
# home (the export folder ~/quorvel), work folder and no SANE device, so the sample folder is
# the only scan source and the scanner list is filled at once. $2: the locale (English when
# not given).
program=
start_program() {
  local run=$work/$1 lang=${2:-C.UTF-8}
  mkdir -p "$run/bin" "$run/home/operator" "$run/tmp" "$run/sane" "$run/xdg"
  chmod 700 "$run/xdg"
  cp build/quorvel build/ievision.so "$run/bin/"
  LANG=$lang LC_ALL= LC_MESSAGES= LANGUAGE= HOME=$run/home/operator TMPDIR=$run/tmp XDG_RUNTIME_DIR=$run/xdg SANE_CONFIG_DIR=$run/sane \
    QUORVEL_FOLDER_SOURCES=${source:-$samples} QUORVEL_AUTOCLOSE_MS=240000 \
    "$run/bin/quorvel" >"$run/program.log" 2>&1 &
  program=$!
  pids+=($program)
  day_folder=$run/home/operator/quorvel/$(date +%d%m%Y)
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^start_f$' | head -n1) ||
    fail "the window did not open (see $run/program.log)"
  sleep 2 # the scanner list and the first layout
}

# Clicks at a point of the window's client area, given from its top-left corner.
# (xwininfo, not xdotool getwindowgeometry, which counts the frame's caption in.)
click() {
  local left top
  read -r left top < <(xwininfo -id "$window" |
    awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}')
  xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1
  sleep 0.3
}

# Control centres in the client area, as laid out by the window (1112 px wide).
start_scan() { click 68 112; }
continuous_box() { click 11 146; }
read_button() { click 136 243; }
grid_box() { click 44 182; }

filed() { find "$day_folder" -name '*.bmp' 2>/dev/null | wc -l; }
has_filed() { [ "$(filed)" -ge "$1" ]; }
message_box() { xdotool search --onlyvisible --name '^Quorvel$'; }

# The frame openbox draws is the client window's parent; the picture is cut to it.
shoot() {
  local frame geometry w h x y
  frame=$(xwininfo -id "$window" -children | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  geometry=$(xwininfo -id "$frame" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width:/{w=$NF} /Height:/{h=$NF} END{print w "x" h "+" x "+" y}')
  read -r w h x y <<<"${geometry//[x+]/ }"
  ((x >= 0 && y >= 0 && x + w <= screen_w && y + h <= screen_h)) || fail "the window ($geometry) is off the screen"
  import -window root -crop "$geometry" +repage "$1"
  echo "screenshot: $1 ($geometry)"
}

close_program() {
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
  timeout 20 tail --pid="$program" -f /dev/null || kill "$program" 2>/dev/null || true
}

# 1. A few tickets read by hand, the strip in 3 columns.
start_program manual
grid_box
xdotool key --clearmodifiers ctrl+a type 3
start_scan
sleep 1
for n in 1 2 3; do
  read_button
  wait_for 30 has_filed "$n" || fail "ticket $n was not filed (the read button at the wrong place?)"
  sleep 1.5 # the next sheet comes into the strip
done
xdotool mousemove --sync 0 0
sleep 0.5
shoot "$out/window.png"
close_program

# 2. A continuous run over every sample ticket, to its "No Image !"; 3. the same in Thai.
continuous_run() {
  start_program "$1" "${3:-}"
  continuous_box
  start_scan
  wait_for 180 message_box || fail "the continuous run did not end with a message ($(filed) tickets filed)"
  [ "$(filed)" -eq "$sample_count" ] || fail "the continuous run filed $(filed) of $sample_count tickets"
  xdotool mousemove --sync 0 0
  sleep 0.5
  shoot "$2"
  xdotool key --clearmodifiers Return
  close_program
}
continuous_run continuous "$out/window-continuous.png"
continuous_run thai "$out/window-th.png" th_TH.UTF-8

# 4. The review panel: the sample tickets and three pages the station can't file.
source=$work/feeder
mkdir -p "$source"
cp "$samples"/*.png "$source/"
"$review_pages" "$source" >/dev/null || fail "quorvel-review-pages failed"
all_pages=$(find "$source" -name '*.png' | wc -l)
# The Review button, at the right end of the status bar's counters row.
review_button() {
  local height
  height=$(xwininfo -id "$window" | awk '/Height:/{print $NF}')
  click 1070 $((height - 14))
}
review_run() {
  start_program "$1" "${2:-}"
  continuous_box
  start_scan
  # The refused page's "error : " box, then the run's "No Image !".
  local box
  for box in error end; do
    wait_for 240 message_box || fail "the review run showed no $box box ($(filed) tickets filed)"
    xdotool windowactivate --sync "$(message_box | head -n1)" key --clearmodifiers Return
    wait_for 20 sh -c '! xdotool search --onlyvisible --name "^Quorvel$"' || fail "the $box box stayed"
  done
  sleep 1
  [ "$(filed)" -eq "$sample_count" ] || fail "the review run filed $(filed) of $sample_count tickets ($all_pages pages)"
  review_button
  sleep 1
}
review_run review
xdotool mousemove --sync 0 0
shoot "$out/review.png"
# The covered ticket keyed from its printed code, the refused one set aside with a word.
xdotool type --delay 40 "TK-2026-000199"
xdotool key --clearmodifiers Return
sleep 1
[ "$(filed)" -eq $((sample_count + 1)) ] || fail "the keyed code was not filed"
xdotool key --clearmodifiers Tab Tab Tab
xdotool type --delay 40 "printing fault"
xdotool key --clearmodifiers Return
sleep 1
shoot "$out/review-decided.png"
close_program
review_run review-th th_TH.UTF-8
xdotool mousemove --sync 0 0
shoot "$out/review-th.png"
close_program
