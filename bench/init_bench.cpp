// Initialisation over 1 to 100 sources, beside its floor: reading and parsing every XML file it
// must read (the top-level file and one per source) with pugixml directly.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pmc_cfg_api/entry_points.h"

namespace pmc_bench {
namespace {
// Answers how many of `files` parsed.
int floorInitialize(const std::vector<std::string>& files) {
  int parsed = 0;
  for (const std::string& file : files) {
    pugi::xml_document document;
    if (document.load_file(file.c_str())) ++parsed;
  }
  return parsed;
}

void benchInitSourceConfigApi(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchHost host;
  const auto api = makeApi(getSourceTree(count), host, false);
  if (!initSourceConfigApi(api.get())) {
    state.SkipWithError("the plug-in does not initialise");
    return;
  }
  state.counters["sources"] = count;
  AllocationMeter meter(state);
  for (auto _ : state) {
    bool initialised = initSourceConfigApi(api.get());
    benchmark::DoNotOptimize(initialised);
  }
}

void benchInitSourceConfigApiFloor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string>& files = getSourceTree(count).getFiles();
  if (floorInitialize(files) != count + 1) {
    state.SkipWithError("the floor cannot parse the files");
    return;
  }
  state.counters["sources"] = count;
  AllocationMeter meter(state);
  for (auto _ : state) {
    int parsed = floorInitialize(files);
    benchmark::DoNotOptimize(parsed);
  }
}

void sourceCounts(benchmark::internal::Benchmark* bench) {
  for (const int count : {1, 10, 100}) bench->Arg(count);
}
}  // namespace

BENCHMARK(benchInitSourceConfigApi)->Name("initSourceConfigApi")->Apply(sourceCounts);
BENCHMARK(benchInitSourceConfigApiFloor)->Name("floor/initSourceConfigApi")->Apply(sourceCounts);
}  // namespace pmc_bench
