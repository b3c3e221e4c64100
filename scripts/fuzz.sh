#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (CMake preset "fuzz", in build-fuzz) and runs each from
# its seed corpus for SECONDS seconds (default 60), one after the other; with PMC_FUZZ_PARALLEL=1
# all at once. Fails on any crash, timeout, leak, out-of-memory or sanitizer report.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: api_response_fuzzer api_state_fuzzer
#                                                     check_fuzzer init_xml_fuzzer
#                                                     json_integer_fuzzer threaded_api_fuzzer
#                                                     lsp_fuzzer fix_fuzzer policy_fuzzer
#
# New inputs go to build-fuzz/corpus/<target>/, whatever a target found to
# build-fuzz/artifacts/<target>/, and its output to build-fuzz/logs/<target>.log. Reproduce a
# finding with: build-fuzz/bin/<target> <artifact>
#
# Environment:
#   PMC_FUZZ_MAX_LEN    the largest input in bytes, for a campaign of large inputs (for example
#                       1048576). Inputs may then take that length from the first run on, instead
#                       of growing to it slowly; init_xml_fuzzer also starts from a file of about
#                       that size, all of whose register entries are malformed. The campaign keeps
#                       its corpus, findings and log apart: <target>.max<N> in place of <target>
#                       in the folders above. Unset: libFuzzer's own choice, from the corpus.
#   PMC_FUZZ_PARALLEL   1: all targets at once.
#
# A short campaign of inputs up to 1 MB:
#   PMC_FUZZ_MAX_LEN=1048576 scripts/fuzz.sh 60 init_xml_fuzzer
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(api_response_fuzzer api_state_fuzzer check_fuzzer init_xml_fuzzer json_integer_fuzzer
    threaded_api_fuzzer
    lsp_fuzzer
    fix_fuzzer
    policy_fuzzer)
build=build-fuzz  # the folder of the CMake preset "fuzz"
max_len=${PMC_FUZZ_MAX_LEN:-}
if [ -n "$max_len" ] && ! [[ "$max_len" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: PMC_FUZZ_MAX_LEN must be a number of bytes, not '$max_len'" >&2
  exit 2
fi

scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# The name of a target's corpus, findings and log: its own, or with the campaign's input limit.
campaign() { echo "$1${max_len:+.max$max_len}"; }

# Writes a register-set file of at most $2 bytes to $1: one set of register entries that are all
# left out, since mutations alone would take hours to grow an input that large.
write_large_seed() {
  local file=$1 limit=$2
  local head='<trace_source name="pmc"><register_set name="PMC_MMIO">'
  local entry='<register name="PMC_CFG" offset="0x18" value="0x1G"><field name="EN_DBG_MSG" lsb="20"/></register>'
  local tail='</register_set></trace_source>'
  local count=$(((limit - ${#head} - ${#tail} - 2) / (${#entry} + 1)))
  [ "$count" -gt 0 ] || count=0
  { echo "$head"; yes "$entry" | head -n "$count"; echo "$tail"; } >"$file"
}

# Runs one target; its exit status is libFuzzer's, 0 only when nothing was found.
run() {
  local target=$1 name
  name=$(campaign "$1")
  local length=()
  # -len_control=0: a short campaign reaches large inputs at once, not only after hours.
  [ -z "$max_len" ] || length=(-max_len="$max_len" -len_control=0)
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name" "$build/logs"
  local seed="$build/corpus/$name/large-malformed-registers.xml"
  if [ -n "$max_len" ] && [ "$target" = init_xml_fuzzer ] && [ ! -e "$seed" ]; then
    write_large_seed "$seed" "$max_len"
  fi
  "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${length[@]}" \
    -dict="fuzz/$target.dict" -artifact_prefix="$build/artifacts/$name/" -print_final_stats=1 \
    "$build/corpus/$name" "fuzz/corpus/$target" >"$build/logs/$name.log" 2>&1
}

# One line per target: its verdict, executions and corpus size.
report() {
  local target=$1 status=$2 name
  name=$(campaign "$1")
  local log="$build/logs/$name.log"
  local runs corpus
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  corpus=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -n 1 | sed 's/corp: //')
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ok, ${runs:-?} executions, corpus ${corpus:-?} (inputs/bytes)"
  else
    echo "fuzz: $target: FAILED (exit $status), see $log and $build/artifacts/$name/"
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
