#!/usr/bin/env bash
# Compares the binary interface of the plug-in with the baseline kept in abi/, with libabigail
# (Debian abigail-tools): the entry points, dbgSrcCfg, and the classes TraceSourceConfigApi and
# ITraceSource with every type they hand over, down to each member and virtual slot. The code of
# library templates instantiated inside the plug-in is left out (abi/pmc_cfg_api.suppr).
#
#   scripts/abi_check.sh            build the plug-in (gcc, RelWithDebInfo, in build-abi/) and
#                                   compare it with abi/pmc_cfg_api.abi
#   scripts/abi_check.sh --update   the same, then write its interface as the new baseline
#   --library PATH                  take a built libpmc_cfg_api.so (with debug information)
#   --baseline FILE                 compare with (or --update) FILE instead of the baseline
#
# Exit status: 0 when the interface is the baseline's (or was written), 1 when it differs
# (abidiff's report on stdout), 2 when the check itself cannot run. docs/integrating.md says
# when the baseline may be updated.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
baseline=$source_dir/abi/pmc_cfg_api.abi
suppressions=$source_dir/abi/pmc_cfg_api.suppr
build=${PMC_ABI_BUILD_DIR:-$source_dir/build-abi}
library=""
update=false
while [ $# -gt 0 ]; do
  case $1 in
    --update) update=true ;;
    --library) library=$2; shift ;;
    --baseline) baseline=$2; shift ;;
    *) echo "abi_check: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done

command -v abidw >/dev/null || scripts/setup.sh abigail-tools

if [ -z "$library" ]; then
  scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
    -DPMC_CFG_API_BUILD_TESTS=OFF -DPMC_CFG_API_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$build" --target pmc_cfg_api -j"${JOBS:-$(nproc)}" >/dev/null
  library=$(ls "$build"/lib/libpmc_cfg_api.so.*.*.* | head -n 1)
fi
[ -f "$library" ] || { echo "abi_check: no library '$library'" >&2; exit 2; }

# Written without paths and source lines, and with type ids derived from the types, so that the
# same interface gives the same file on any machine and in any folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
current=$work/current.abi
abidw --no-show-locs --no-corpus-path --no-comp-dir-path --type-id-style hash \
  --suppressions "$suppressions" --out-file "$current" "$library" ||
  { echo "abi_check: abidw failed on $library" >&2; exit 2; }

if $update; then
  cp "$current" "$baseline"
  echo "abi: baseline $baseline written from $library"
  exit 0
fi
[ -f "$baseline" ] || { echo "abi_check: no baseline $baseline (run with --update)" >&2; exit 2; }

status=0
abidiff --no-show-locs --suppressions "$suppressions" "$baseline" "$current" >"$work/report" ||
  status=$?
if [ $((status & 3)) -ne 0 ]; then
  cat "$work/report"
  echo "abi_check: abidiff failed (exit status $status)" >&2
  exit 2
fi
if [ "$status" -ne 0 ]; then
  cat "$work/report"
  echo
  echo "abi: the plug-in's binary interface differs from $baseline (abidiff exit status $status)."
  echo "A host built against the baseline may break. Update the baseline (scripts/abi_check.sh"
  echo "--update) in the same commit only for a new major version or for an addition that old"
  echo "hosts cannot see; docs/integrating.md says which changes those are."
  exit 1
fi
echo "abi: $library matches $baseline"
