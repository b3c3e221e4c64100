#!/usr/bin/env bash
# Sets up, builds, and runs the harness's demo session on the bundled examples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
build/bin/pmc-host --script build/config/demo_session.txt "$@"
