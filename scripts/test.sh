#!/usr/bin/env bash
# Sets up, builds (CMake preset "default", in build/) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default -DPMC_CFG_API_WERROR="${PMC_CFG_API_WERROR:-OFF}"
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)"
