#!/usr/bin/env bash
# Builds the benchmark suite in Release mode, runs it once with the plug-in's logging switched off,
# and checks the speed goals with bench/analyse.py, which prints the tables of docs/benchmarks.md.
# Exits non-zero when a goal is missed. The build is the CMake preset "bench", in build-bench;
# arguments are passed on to the benchmark binary (for example --benchmark_filter=getApiState).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh libsimdjson-dev  # the anchor of the request benchmarks
build=build-bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)"

unset TRACE_SRC_CFG_API_DEBUG_PMC TRACE_SRC_DEBUG_PMC
results="$build/bench.json"
echo "Running the benchmarks (a few minutes); results in $results"
# Repetitions in random order, so that a call and its floor see the same machine; the analysis
# reads their medians.
"$build/bin/pmc_cfg_api_bench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  "$@" > "$results"
python3 bench/analyse.py "$results"
