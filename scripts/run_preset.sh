#!/usr/bin/env bash
# Sets up, configures, builds and tests one CMake preset of CMakePresets.json:
#   scripts/run_preset.sh PRESET
# Warnings are errors when PMC_CFG_API_WERROR is ON (as in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
scripts/setup.sh
cmake --preset "$preset" -DPMC_CFG_API_WERROR="${PMC_CFG_API_WERROR:-OFF}"
cmake --build --preset "$preset" -j"$(nproc)"
ctest --preset "$preset" -j"$(nproc)"
