#!/usr/bin/env bash
# Builds everything with clang under ThreadSanitizer in build-tsan and runs the whole test suite
# there, the fuzz targets' seed-corpus replays included. Any data race, lock-order inversion or
# other ThreadSanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tsan
scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPMC_CFG_API_WERROR="${PMC_CFG_API_WERROR:-OFF}" -DPMC_CFG_API_TSAN=ON
cmake --build "$build" -j"$(nproc)"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The install test builds a consumer project against the installed libraries with flags of its
# own, which carry no -fsanitize=thread, so it cannot link them; the plain and ASan suites run it.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -E '^InstallTest\.ConsumerBuildsAgainstTheInstalledPackage$'
