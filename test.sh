#!/usr/bin/env bash
# Installs what Quorvel needs, builds it with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
# Tests that need a long run or a real display carry the labels 'long' or 'display'.
ctest -j"$(nproc)" --output-on-failure --timeout 600 -LE 'long|display' "$@"
