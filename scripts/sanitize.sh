#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and UndefinedBehaviorSanitizer (CMake
# preset "asan", in build-asan), the fuzz targets included (each replays its seed corpus as a
# test), and runs the whole test suite there. Any sanitizer report, a leak included, fails the
# run; the preset sets the sanitizers' options.
exec "$(dirname "$0")/run_preset.sh" asan
