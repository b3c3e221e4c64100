#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and UndefinedBehaviorSanitizer (CMake
# preset "asan", in build-asan), the fuzz targets included (each replays its seed corpus as a
# test), and runs the whole test suite there. Any sanitizer report, a leak included, fails the
# run; the preset sets the sanitizers' options.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset asan -DPMC_CFG_API_WERROR="${PMC_CFG_API_WERROR:-OFF}"
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan -j"$(nproc)"
