#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each from its seed corpus for
# SECONDS seconds (default 60), one after the other; with PMC_FUZZ_PARALLEL=1 all at once. Fails
# on any crash, timeout, leak, out-of-memory or sanitizer report.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: api_response_fuzzer api_state_fuzzer
#                                                     init_xml_fuzzer json_integer_fuzzer
#
# New inputs go to build-fuzz/corpus/<target>/, whatever a target found to
# build-fuzz/artifacts/<target>/, and its output to build-fuzz/logs/<target>.log. Reproduce a
# finding with: build-fuzz/bin/<target> <artifact>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(api_response_fuzzer api_state_fuzzer init_xml_fuzzer json_integer_fuzzer)
build=build-fuzz

scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPMC_CFG_API_SANITIZE=ON -DPMC_CFG_API_BUILD_FUZZERS=ON \
  -DPMC_CFG_API_BUILD_TESTS=OFF -DPMC_CFG_API_BUILD_TOOLS=OFF
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# Runs one target; its exit status is libFuzzer's, 0 only when nothing was found.
run() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target" "$build/logs"
  "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="fuzz/$target.dict" -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1 \
    "$build/corpus/$target" "fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1
}

# One line per target: its verdict, executions and corpus size.
report() {
  local target=$1 status=$2 log="$build/logs/$1.log"
  local runs corpus
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  corpus=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -n 1 | sed 's/corp: //')
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ok, ${runs:-?} executions, corpus ${corpus:-?} (inputs/bytes)"
  else
    echo "fuzz: $target: FAILED (exit $status), see $log and $build/artifacts/$target/"
    grep -E "^(==[0-9]+== ?ERROR|SUMMARY|pmc_fuzz:)" "$log" | head -n 5 || true
  fi
}

failed=0
if [ "${PMC_FUZZ_PARALLEL:-0}" = 1 ]; then
  declare -A pids
  for target in "${targets[@]}"; do
    run "$target" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do
    status=0
    wait "${pids[$target]}" || status=$?
    report "$target" "$status"
    [ "$status" -eq 0 ] || failed=1
  done
else
  for target in "${targets[@]}"; do
    status=0
    run "$target" || status=$?
    report "$target" "$status"
    [ "$status" -eq 0 ] || failed=1
  done
fi
exit "$failed"
