// The configuration of the "Perf Config" step (kind 2) that the host's sequencer asks for, with
// the source enabled: two register writes in register mode, one script task in script mode.
#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace pmc_bench {
namespace {
constexpr int perfConfigKind = 2;
constexpr const char* enabledState =
    R"({"sources":[{"name":"pmc0","enabled":1,"panelEnabled":1}]})";

std::uint64_t countTasks(const qel::Configuration& configuration) {
  std::uint64_t tasks = configuration.getNumCfgTasks();
  for (const qel::Configuration& nested : configuration.configurations()) {
    tasks += countTasks(nested);
  }
  return tasks;
}

void benchGetConfig(benchmark::State& state, bool script, std::uint64_t expectedTasks) {
  BenchHost host;
  SourceTree scriptTree(1, true);
  const auto api = makeApi(script ? scriptTree : getSourceTree(1), host, true);
  const bool enabled = api && api->loadApiState(enabledState);
  if (!enabled || countTasks(api->getConfig(perfConfigKind)) != expectedTasks) {
    state.SkipWithError("the plug-in does not configure the enabled source");
    return;
  }
  measureCalls(state, [&] { return api->getConfig(perfConfigKind); });
}
}  // namespace

BENCHMARK_CAPTURE(benchGetConfig, registerMode, false, 2)->Name("getConfig/register");
BENCHMARK_CAPTURE(benchGetConfig, scriptMode, true, 1)->Name("getConfig/script");
}  // namespace pmc_bench
