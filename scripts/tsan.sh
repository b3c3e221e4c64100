#!/usr/bin/env bash
# Builds everything with clang under ThreadSanitizer (CMake preset "tsan", in build-tsan) and runs
# the whole test suite there, the fuzz targets' seed-corpus replays included. Any data race,
# lock-order inversion or other ThreadSanitizer report fails the run. The preset leaves out the
# install test: its consumer project is built without -fsanitize=thread and cannot link the
# libraries.
exec "$(dirname "$0")/run_preset.sh" tsan
