#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from packaging/icons/quorvel.svg. Run it after
# editing the drawing and commit the PNGs with it; the build installs them as they are.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
if ! command -v rsvg-convert >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q librsvg2-bin
fi
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" quorvel.svg -o "quorvel-$size.png"
done
