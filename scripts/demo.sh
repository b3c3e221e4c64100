#!/usr/bin/env bash
# Sets up, builds (CMake preset "default", in build/) and runs the harness's demo session on the
# bundled examples. Arguments go to the harness (for example --json).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target pmc-host pmc_cfg_api pmc_examples >/dev/null
build/bin/pmc-host --script build/config/demo_session.txt "$@"
