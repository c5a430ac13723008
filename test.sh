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
# Every test gets one run: a test past its limit fails. SANE's test backend stops its reader
# thread with an asynchronous pthread_cancel in sane_cancel; a thread stopped inside malloc keeps
# the allocator's lock (glibc's, or the sanitizer's), so that its own exit, and with it
# sane_cancel, or else LeakSanitizer at the program's exit, waits for ever. The read-fault cases,
# which cancel the backend while its reader thread runs, each run in a child process of its own
# that holds the cancel until the case's checks are made and the reader thread has ended; a child
# that still hangs in the backend's cancel is killed and the case passes with a note
# (tests/tst_ScanStation.cpp).
ctest -j"$(nproc)" --output-on-failure --timeout 180 -LE 'long|display|package' "$@"
