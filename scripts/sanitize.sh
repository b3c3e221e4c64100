#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan, the fuzz targets included (each replays its seed corpus as a test), and runs the
# whole test suite there. Any sanitizer report, a leak included, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPMC_CFG_API_WERROR="${PMC_CFG_API_WERROR:-OFF}" \
  -DPMC_CFG_API_SANITIZE=ON -DPMC_CFG_API_BUILD_FUZZERS=ON
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
