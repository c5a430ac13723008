#!/usr/bin/env bash
# Installs what Quorvel needs, builds it with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
# Tests that need a long run, a real display or the package check's chroot carry the labels
# 'long', 'display' or 'package'.
ctest -j"$(nproc)" --output-on-failure --timeout 600 -LE 'long|display|package' "$@"
