#!/usr/bin/env bash
# Builds everything with clang under ThreadSanitizer (CMake preset "tsan", in build-tsan) and runs
# the whole test suite there, the fuzz targets' seed-corpus replays included. Any data race,
# lock-order inversion or other ThreadSanitizer report fails the run. The preset leaves out the
# install test: its consumer project is built without -fsanitize=thread and cannot link the
# libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset tsan -DPMC_CFG_API_WERROR="${PMC_CFG_API_WERROR:-OFF}"
cmake --build --preset tsan -j"$(nproc)"
ctest --preset tsan -j"$(nproc)"
