#!/usr/bin/env bash
# Builds the libFuzzer targets with Debian's clang (ASan and UBSan) into build-fuzz/ and runs each
# for a bounded time under ctest (label 'fuzz'). Findings land in build-fuzz/tests/fuzz/findings/;
# an input that crashed our code is kept in tests/fuzz/findings/ once fixed, and every run
# replays them.
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
seconds="${1:-60}"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_WERROR=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DQUORVEL_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets
cd build-fuzz
ctest -L fuzz -j"$(nproc)" --output-on-failure
