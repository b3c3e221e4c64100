#!/usr/bin/env bash
# Memory checks of a plain build (the CMake preset "default", in build/, unless a directory is
# given; it must not be a sanitizer build): the harness's demo session under valgrind memcheck, which must end with no error and
# nothing definitely or indirectly lost; 200 create/init/request/delete cycles under valgrind,
# likewise; and 10,000 such cycles in one process whose resident memory must stay flat.
#
#   scripts/leakcheck.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
scripts/setup.sh valgrind
if [ $# -eq 0 ]; then cmake --preset default >/dev/null; fi
cmake --build "$build" -j"$(nproc)" --target pmc-host pmc_cfg_api pmc_examples pmc-growth-check

# The Python interpreters that the script tasks start are not the plug-in's: they are not traced.
memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --show-leak-kinds=definite,indirect --trace-children=no)

echo "leakcheck: demo session under valgrind"
"${memcheck[@]}" "$build/bin/pmc-host" --script "$build/config/demo_session.txt" \
  >"$build/leakcheck_demo_session.txt"
echo "leakcheck: 200 cycles under valgrind"
"${memcheck[@]}" "$build/bin/pmc-growth-check" 200
echo "leakcheck: 10000 cycles, resident memory"
"$build/bin/pmc-growth-check" 10000
echo "leakcheck: ok"
