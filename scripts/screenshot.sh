#!/usr/bin/env bash
# Takes a screenshot of the real window on a virtual display (Xvfb with a window manager, so the
# frame and caption show): ./scripts/screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window.png}
command -v openbox >/dev/null && command -v import >/dev/null ||
  apt-get install -y -q openbox imagemagick >/dev/null
[ -x build/quorvel ] || ./run.sh --build-only
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home"
cp build/quorvel build/ievision.so "$work/bin/"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x720x24 >/dev/null 2>&1 &
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
sleep 1
DISPLAY=$display HOME="$work/home" QUORVEL_AUTOCLOSE_MS=6000 "$work/bin/quorvel" >/dev/null 2>&1 &
sleep 3
DISPLAY=$display import -window root "$out"
wait %3 2>/dev/null || true
echo "screenshot: $out"
