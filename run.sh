#!/usr/bin/env bash
# Installs what Quorvel needs, builds it into build/ and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
if [ "${1:-}" = "--build-only" ]; then exit 0; fi
# The sample tickets the build made serve as a scan source, so no scanner is needed to try it.
export QUORVEL_FOLDER_SOURCES="$PWD/build/samples${QUORVEL_FOLDER_SOURCES:+:$QUORVEL_FOLDER_SOURCES}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Quorvel on a virtual display (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" ./build/quorvel
fi
exec ./build/quorvel
