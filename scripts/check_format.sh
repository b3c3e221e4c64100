#!/usr/bin/env bash
# Fails when a C++ file of the tree is not laid out as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang-format
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: ok"
