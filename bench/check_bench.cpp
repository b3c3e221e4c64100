// The check of the configuration files over 1 to 10,000 sources, each with a file of its own, in
// directory mode: one check reads the top-level file and every source's file once and writes its
// report. Beside it, initialisation over the same files, the work that the check stands in for.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pmc_cfg_api/entry_points.h"

namespace pmc_bench {
namespace {
// Answers how many times `text` holds `part`.
int countOccurrences(const std::string& text, const std::string& part) {
  int found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

// Whether one check of the files behind `api` finds them clean, a tree of `count` sources: true
// answered, one entry per source and no problem reported.
bool checksClean(pmc_cfg_api::TraceSourceConfigApi* api, int count) {
  std::string report;
  if (!checkSourceConfigApi(api, report)) return false;
  return countOccurrences(report, "{\"name\":\"pmc") == count &&
         countOccurrences(report, "\"level\":") == 0;
}

// The check answers a report of every source; the call keeps it from the optimiser.
bool checkOnce(pmc_cfg_api::TraceSourceConfigApi* api) {
  std::string report;
  const bool clean = checkSourceConfigApi(api, report);
  benchmark::DoNotOptimize(report.data());
  return clean;
}

void benchCheckSourceConfigApi(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchHost host;
  const auto api = makeApi(getSourceTree(count), host, false);
  if (!checksClean(api.get(), count)) {
    state.SkipWithError("the check does not find the files clean");
    return;
  }
  state.counters["sources"] = count;
  measureCalls(state, [&] { return checkOnce(api.get()); });
}

// The check and initialisation over 10, 100, 1,000 and 10,000 sources, timed in turns
// (timeInTurns) with the host's own reading of the same files: the costs per source of the three
// come from the same moments of the machine. Counters, in nanoseconds per source: "checkN" and
// "initN", one call over N sources divided by N; "nearPerSource" and "initNearPerSource", the
// slopes from 10 to 100; "perSource", "initPerSource" and "floorPerSource", the slopes from 1,000
// to 10,000. Ratios: "ratio" (the check's top slope over initialisation's), "nearRatio" (the same
// near 100), "flatness" (the check's top slope over its slope near 100) and, shown beside it, the
// floor's own "floorFlatness" and initialisation's "initFlatness".
void benchCheckSourceConfigApiInTurns(benchmark::State& state) {
  constexpr int counts[] = {10, 100, 1000, 10000};
  constexpr std::size_t countCount = sizeof(counts) / sizeof(counts[0]);
  BenchHost host;
  std::vector<std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi>> checked;
  std::vector<std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi>> initialised;
  std::vector<std::vector<std::string>> files;
  for (const int count : counts) {
    // Separate objects, so that the check does not run over an object holding the sources that
    // initialisation rebuilds.
    checked.push_back(makeApi(getSourceTree(count), host, false));
    initialised.push_back(makeApi(getSourceTree(count), host, false));
    files.push_back(getSourceTree(count).getOpenedPaths());
    if (!checksClean(checked.back().get(), count)) {
      state.SkipWithError("the check does not find the files clean");
      return;
    }
    if (!initSourceConfigApi(initialised.back().get())) {
      state.SkipWithError("the plug-in does not initialise");
      return;
    }
    if (floorInitialize(files.back()) != count + 1) {
      state.SkipWithError("the floor cannot read the files");
      return;
    }
  }
  std::vector<TurnPart> parts;
  for (std::size_t i = 0; i < countCount; ++i) {
    pmc_cfg_api::TraceSourceConfigApi* const check = checked[i].get();
    pmc_cfg_api::TraceSourceConfigApi* const init = initialised[i].get();
    const std::vector<std::string>& paths = files[i];
    parts.push_back(repeatedCall(1, [check] { return checkOnce(check); }));
    parts.push_back(repeatedCall(1, [init] { return initSourceConfigApi(init); }));
    parts.push_back(repeatedCall(1, [&paths] { return floorInitialize(paths); }));
  }
  const std::vector<double> perCall = timeInTurns(state, parts);
  // The part of `kind` (0 the check, 1 initialisation, 2 the floor) at counts[at].
  const auto at = [&](std::size_t kind, std::size_t position) {
    return perCall[position * 3 + kind];
  };
  const auto slope = [&](std::size_t kind, std::size_t low, std::size_t high) {
    return (at(kind, high) - at(kind, low)) / (counts[high] - counts[low]);
  };
  for (std::size_t i = 0; i < countCount; ++i) {
    const std::string suffix = std::to_string(counts[i]);
    state.counters["check" + suffix] = at(0, i) / counts[i];
    state.counters["init" + suffix] = at(1, i) / counts[i];
  }
  const double near = slope(0, 0, 1);
  const double top = slope(0, 2, 3);
  const double initNear = slope(1, 0, 1);
  const double initTop = slope(1, 2, 3);
  state.counters["nearPerSource"] = near;
  state.counters["perSource"] = top;
  state.counters["initNearPerSource"] = initNear;
  state.counters["initPerSource"] = initTop;
  state.counters["floorPerSource"] = slope(2, 2, 3);
  state.counters["ratio"] = top / initTop;
  state.counters["nearRatio"] = near / initNear;
  state.counters["flatness"] = top / near;
  state.counters["initFlatness"] = initTop / initNear;
  state.counters["floorFlatness"] = slope(2, 2, 3) / slope(2, 0, 1);
}

// A tree of one source whose file holds, on one line, `count` elements that no reader takes: a
// minified file, each element a problem of one kind, all but the first 100 counted, not placed.
class OneLineTree {
 public:
  explicit OneLineTree(int count) {
    std::string line = "<trace_source name=\"pmc\"><register_set name=\"PMC_MMIO\">";
    for (int i = 0; i < count; ++i) line += "<extra/>";
    line +=
        "<register name=\"PMC_CFG\" offset=\"0x18\"><field name=\"EN_DBG_MSG\" lsb=\"20\"/>"
        "</register></register_set></trace_source>\n";
    std::ofstream(tree.getFiles().at(1), std::ios::binary | std::ios::trunc) << line;
  }
  const SourceTree& get() const { return tree; }

 private:
  SourceTree tree{1, false};
};

// The check over a file of 1,000, 10,000 and 100,000 ignored elements on one line, timed in
// turns. Counters, in nanoseconds per element: "nearPerElement", the slope from 1,000 to 10,000,
// and "perElement", from 10,000 to 100,000; "flatness", the second over the first.
void benchCheckOneLineInTurns(benchmark::State& state) {
  constexpr int counts[] = {1000, 10000, 100000};
  BenchHost host;
  std::vector<std::unique_ptr<OneLineTree>> trees;
  std::vector<std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi>> apis;
  std::vector<TurnPart> parts;
  for (const int count : counts) {
    trees.push_back(std::make_unique<OneLineTree>(count));
    apis.push_back(makeApi(trees.back()->get(), host, false));
    std::string report;
    checkSourceConfigApi(apis.back().get(), report);
    if (countOccurrences(report, "element \\\"extra\\\" is ignored") != 100) {
      state.SkipWithError("the check does not report the first 100 elements");
      return;
    }
    pmc_cfg_api::TraceSourceConfigApi* const api = apis.back().get();
    parts.push_back(repeatedCall(1, [api] { return checkOnce(api); }));
  }
  const std::vector<double> perCall = timeInTurns(state, parts);
  const double near = (perCall[1] - perCall[0]) / (counts[1] - counts[0]);
  const double top = (perCall[2] - perCall[1]) / (counts[2] - counts[1]);
  state.counters["nearPerElement"] = near;
  state.counters["perElement"] = top;
  state.counters["flatness"] = top / near;
}

void sourceCounts(benchmark::internal::Benchmark* bench) {
  for (const int count : {1, 10, 100, 1000, 10000}) bench->Arg(count);
}
}  // namespace

BENCHMARK(benchCheckSourceConfigApi)
    ->Name("checkSourceConfigApi")
    ->Apply(sourceCounts)
    ->Unit(benchmark::kMicrosecond);
// An iteration reads the tree of 10,000 sources six times over (each part runs untimed, then
// timed), close to a second: a few iterations make each repetition, so that the order of the
// parts turns round within it.
BENCHMARK(benchCheckSourceConfigApiInTurns)
    ->Name("inTurns/checkSourceConfigApi")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(benchCheckOneLineInTurns)
    ->Name("inTurns/checkSourceConfigApi/oneLine")
    ->Unit(benchmark::kMillisecond);
}  // namespace pmc_bench
