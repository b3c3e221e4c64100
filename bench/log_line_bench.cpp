// A log statement with its switch off, beside its floor: the one switch query it may cost. The
// counter "allocs" must be 0. The same statement with the switch on, its lines dropped by the
// sink, shows that the counter sees the allocations a line makes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "pmc_cfg_api/debug_switch.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "util/log_line.h"

namespace pmc_bench {
namespace {
// A statement as the plug-in writes them, with a body whose text would not fit a short string.
void writeLine(const std::string& sourceName, int value) {
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_bench::writeLine",
                 "[" << sourceName << "] restored from the saved state, enabled = " << value);
}

void benchLogLine(benchmark::State& state, bool switchedOn) {
  const std::string sourceName = "pmc_power_management_controller_0";
  const pmc_test::ScopedLogSwitches switches(switchedOn, false);
  const pmc_test::ScopedLogSink dropped;  // reached only with the switch on
  int value = 0;
  measureCalls(state, [&] { writeLine(sourceName, ++value); });
}

void benchSwitchQuery(benchmark::State& state) {
  measureCalls(state, [] { return static_cast<bool>(dbgSrcCfg); });
}

// The switched-off statement and the one switch query, timed in turns (timeInTurns), batches of
// 10,000: the counters "statement" and "query" (per call) and their "ratio".
void benchLogLineInTurns(benchmark::State& state) {
  constexpr int batch = 10000;
  const std::string sourceName = "pmc_power_management_controller_0";
  const pmc_test::ScopedLogSwitches switches(false, false);
  int value = 0;
  compareInTurns(
      state, batch, "statement", [&] { writeLine(sourceName, ++value); }, "query",
      [] { return static_cast<bool>(dbgSrcCfg); });
}
}  // namespace

BENCHMARK_CAPTURE(benchLogLine, off, false)->Name("logLine/off");
BENCHMARK(benchSwitchQuery)->Name("floor/logLine/off");
BENCHMARK_CAPTURE(benchLogLine, on, true)->Name("logLine/on");
BENCHMARK(benchLogLineInTurns)->Name("inTurns/logLine/off");
}  // namespace pmc_bench
