// Initialisation over 1 to 1,000 sources, beside its floor: what the host's own services do for
// it, since a real host brings its own. For every XML file that initialisation reads (the
// top-level file and one per source), the stand-in's XML reader opens and parses it, and its
// register-set reader reads the register sets. The floor opens each file by the path that
// directory mode forms, <executable directory>/../<configuration directory>/<file>, as the plug-in
// must: the kernel walks that path's components either way.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pmc_cfg_api/entry_points.h"

namespace pmc_bench {
namespace {
void benchInitSourceConfigApi(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchHost host;
  const auto api = makeApi(getSourceTree(count), host, false);
  if (!initSourceConfigApi(api.get())) {
    state.SkipWithError("the plug-in does not initialise");
    return;
  }
  state.counters["sources"] = count;
  measureCalls(state, [&] { return initSourceConfigApi(api.get()); });
}

void benchInitSourceConfigApiFloor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> files = getSourceTree(count).getOpenedPaths();
  if (floorInitialize(files) != count + 1) {
    state.SkipWithError("the floor cannot parse the files");
    return;
  }
  state.counters["sources"] = count;
  measureCalls(state, [&] { return floorInitialize(files); });
}

// Re-initialisation and its floor over 10, 100 and 1,000 sources, timed in turns (timeInTurns):
// the costs per source of the call and of the floor come from the same moments of the machine.
// Counters: "nearPerSource" (the call's slope from 10 to 100 sources), "perSource" and
// "floorPerSource" (the slopes from 100 to 1,000), their "ratio", the "flatness", top slope over
// near, and the floor's own flatness, "floorFlatness": reading a thousand files costs more per
// file than reading a hundred, on the host's side as much as on the plug-in's.
void benchInitSourceConfigApiInTurns(benchmark::State& state) {
  constexpr int counts[] = {10, 100, 1000};
  BenchHost host;
  std::vector<TurnPart> parts;
  std::vector<std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi>> apis;
  std::vector<std::vector<std::string>> files;
  for (const int count : counts) {
    apis.push_back(makeApi(getSourceTree(count), host, false));
    files.push_back(getSourceTree(count).getOpenedPaths());
    if (!initSourceConfigApi(apis.back().get())) {
      state.SkipWithError("the plug-in does not initialise");
      return;
    }
    if (floorInitialize(files.back()) != count + 1) {
      state.SkipWithError("the floor cannot read the files");
      return;
    }
  }
  for (std::size_t i = 0; i < apis.size(); ++i) {
    pmc_cfg_api::TraceSourceConfigApi* const api = apis[i].get();
    const std::vector<std::string>& paths = files[i];
    parts.push_back(repeatedCall(1, [api] { return initSourceConfigApi(api); }));
    parts.push_back(repeatedCall(1, [&paths] { return floorInitialize(paths); }));
  }
  const std::vector<double> perCall = timeInTurns(state, parts);
  const double near = (perCall[2] - perCall[0]) / (counts[1] - counts[0]);
  const double top = (perCall[4] - perCall[2]) / (counts[2] - counts[1]);
  const double floorTop = (perCall[5] - perCall[3]) / (counts[2] - counts[1]);
  const double floorNear = (perCall[3] - perCall[1]) / (counts[1] - counts[0]);
  state.counters["nearPerSource"] = near;
  state.counters["perSource"] = top;
  state.counters["floorPerSource"] = floorTop;
  state.counters["ratio"] = top / floorTop;
  state.counters["flatness"] = top / near;
  state.counters["floorFlatness"] = floorTop / floorNear;
}

void sourceCounts(benchmark::internal::Benchmark* bench) {
  for (const int count : {1, 10, 100, 1000}) bench->Arg(count);
}
}  // namespace

BENCHMARK(benchInitSourceConfigApi)->Name("initSourceConfigApi")->Apply(sourceCounts);
BENCHMARK(benchInitSourceConfigApiFloor)->Name("floor/initSourceConfigApi")->Apply(sourceCounts);
BENCHMARK(benchInitSourceConfigApiInTurns)
    ->Name("inTurns/initSourceConfigApi")
    ->Unit(benchmark::kMillisecond);
}  // namespace pmc_bench
