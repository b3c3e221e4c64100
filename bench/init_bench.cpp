// Initialisation over 1 to 1,000 sources, beside its floor: reading every XML file it must read
// (the top-level file and one per source) with the system calls alone (open, fstat, read, close)
// and parsing it in place with pugixml. The floor opens each file by the path that directory mode
// forms, <executable directory>/../<configuration directory>/<file>, as the plug-in must: the
// kernel walks that path's components either way.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pmc_cfg_api/entry_points.h"

namespace pmc_bench {
namespace {
// Reads the whole file into `buffer`; false when it cannot.
bool readFile(const std::string& path, std::vector<char>& buffer) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  struct stat status {};
  bool read = fstat(file, &status) == 0 && status.st_size > 0;
  if (read) {
    buffer.resize(static_cast<std::size_t>(status.st_size));
    read = ::read(file, buffer.data(), buffer.size()) == static_cast<ssize_t>(buffer.size());
  }
  close(file);
  return read;
}

// Answers how many of `files` parsed. One buffer serves every file.
int floorInitialize(const std::vector<std::string>& files) {
  int parsed = 0;
  std::vector<char> buffer;
  for (const std::string& file : files) {
    if (!readFile(file, buffer)) continue;
    pugi::xml_document document;
    if (document.load_buffer_inplace(buffer.data(), buffer.size())) ++parsed;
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

// Re-initialisation and its floor over 100 and 1,000 sources, timed in turns (timeInTurns): the
// costs per source of the call and of the floor (the slopes from 100 to 1,000 sources) come from
// the same moments of the machine, and each repetition gives their ratio ("ratio").
void benchInitSourceConfigApiInTurns(benchmark::State& state) {
  constexpr int low = 100;
  constexpr int high = 1000;
  BenchHost host;
  const auto lowApi = makeApi(getSourceTree(low), host, false);
  const auto highApi = makeApi(getSourceTree(high), host, false);
  const std::vector<std::string> lowFiles = getSourceTree(low).getOpenedPaths();
  const std::vector<std::string> highFiles = getSourceTree(high).getOpenedPaths();
  if (!initSourceConfigApi(lowApi.get()) || !initSourceConfigApi(highApi.get())) {
    state.SkipWithError("the plug-in does not initialise");
    return;
  }
  if (floorInitialize(lowFiles) != low + 1 || floorInitialize(highFiles) != high + 1) {
    state.SkipWithError("the floor cannot parse the files");
    return;
  }
  const std::vector<double> perCall =
      timeInTurns(state, {repeatedCall(1, [&] { return initSourceConfigApi(highApi.get()); }),
                          repeatedCall(1, [&] { return floorInitialize(highFiles); }),
                          repeatedCall(1, [&] { return initSourceConfigApi(lowApi.get()); }),
                          repeatedCall(1, [&] { return floorInitialize(lowFiles); })});
  const double callPerSource = (perCall[0] - perCall[2]) / (high - low);
  const double floorPerSource = (perCall[1] - perCall[3]) / (high - low);
  state.counters["perSource"] = callPerSource;
  state.counters["floorPerSource"] = floorPerSource;
  state.counters["ratio"] = callPerSource / floorPerSource;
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
