#!/usr/bin/env bash
# Builds the plug-in, the stand-in host library, the pmc-host harness and the tests for Windows
# x64 with mingw-w64 (CMake preset "mingw", in build-win) and runs the test suite under Wine.
# The suite includes the check of the plug-in's exports and the demo session compared with the
# Linux harness of the default build, which is built first. ctest's exit status is the verdict.
#
# scripts/windows-deps.sh sets up the compiler, Wine and the Windows libraries; this runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

scripts/windows-deps.sh

echo "== Linux reference harness (default preset)"
cmake --preset default >/dev/null
cmake --build --preset default --target pmc-host pmc_cfg_api pmc_examples >/dev/null

echo "== Windows build"
cmake --preset mingw -DPMC_REFERENCE_HARNESS="$PWD/build/bin/pmc-host"
cmake --build --preset mingw -j"${JOBS:-$(nproc)}"

echo "== Tests under Wine"
# One wine server, with Wine's own services, for the whole run; all of it ends on the way out.
# The services start here, away from any pipe: started by a test, they would inherit its output
# and keep it open, and whoever reads that output would wait for them to the end.
export WINEPREFIX=$PWD/build-win/wineprefix
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
build-win/wine-run.sh cmd /c exit >/dev/null 2>&1
status=0
ctest --preset mingw -j"${JOBS:-$(nproc)}" || status=$?
echo "windows: build and tests took $((SECONDS - started)) s, ctest exit status $status"
exit "$status"
