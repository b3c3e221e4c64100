// A log statement with its switch off, beside its floor: the one switch query it may cost. The
// counter "allocs" must be 0. The same statement with the switch on, its lines dropped by the
// sink, shows that the counter sees the allocations a line makes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "pmc_cfg_api/debug_switch.h"
#include "util/log_line.h"

namespace pmc_bench {
namespace {
const char* const switchVariable = "TRACE_SRC_CFG_API_DEBUG_PMC";

void setSwitch(const char* value) {
#if defined(_WIN32)
  _putenv_s(switchVariable, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(switchVariable, value, 1);
  } else {
    unsetenv(switchVariable);
  }
#endif
}

// A statement as the plug-in writes them, with a body whose text would not fit a short string.
void writeLine(const std::string& sourceName, int value) {
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_bench::writeLine",
                 "[" << sourceName << "] restored from the saved state, enabled = " << value);
}

void benchLogLine(benchmark::State& state, bool switchedOn) {
  const std::string sourceName = "pmc_power_management_controller_0";
  if (switchedOn) {
    setSwitch("1");
    qel::setLogSink([](int, const char*) {});
  }
  int value = 0;
  {
    AllocationMeter meter(state);
    for (auto _ : state) writeLine(sourceName, ++value);
  }
  if (switchedOn) {
    qel::setLogSink(nullptr);
    setSwitch(nullptr);
  }
}

void benchSwitchQuery(benchmark::State& state) {
  AllocationMeter meter(state);
  for (auto _ : state) {
    bool on = static_cast<bool>(dbgSrcCfg);
    benchmark::DoNotOptimize(on);
  }
}
}  // namespace

BENCHMARK_CAPTURE(benchLogLine, off, false)->Name("logLine/off");
BENCHMARK(benchSwitchQuery)->Name("floor/logLine/off");
BENCHMARK_CAPTURE(benchLogLine, on, true)->Name("logLine/on");
}  // namespace pmc_bench
