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
# A test that runs past its time limit gets one more run, and only such a test: SANE's test
# backend cancels its reader thread asynchronously (pthread_cancel), which can leave one of the
# sanitizer allocator's locks held by a thread that is gone, so that LeakSanitizer hangs at the
# program's exit. A test that hangs twice still fails.
ctest -j"$(nproc)" --output-on-failure --timeout 180 --repeat after-timeout:2 -LE 'long|display|package' "$@"
