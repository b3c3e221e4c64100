#!/usr/bin/env bash
# Sets up, builds (CMake preset "default", in build/) and runs the whole test suite.
exec "$(dirname "$0")/run_preset.sh" default
