#ifndef PMC_CFG_API_BENCH_BENCH_SUPPORT_H_
#define PMC_CFG_API_BENCH_BENCH_SUPPORT_H_

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/host_fixture.h"
#include "support/temp_dir.h"

namespace pmc_bench {
// Allocations made on the calling thread so far: calls of malloc and its kin with glibc (which
// operator new and rapidjson's pools call), of the global operator new elsewhere.
std::uint64_t getAllocationCount();

// Reports the allocations made between its construction and its destruction as the
// counter "allocs", per iteration of `state`. Construct it just before the timed loop.
class AllocationMeter {
 public:
  explicit AllocationMeter(benchmark::State& state);
  ~AllocationMeter();
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;

 private:
  benchmark::State& state;
  std::uint64_t start;
};

// Calls `call` once, its answer, if it has one, kept from the optimiser.
template <typename Call>
void callKeepingAnswer(const Call& call) {
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
  } else {
    auto answer = call();
    benchmark::DoNotOptimize(answer);
  }
}

// Times `call` for as long as `state` runs, one call an iteration (callKeepingAnswer), and
// reports the allocations it makes as the counter "allocs" (AllocationMeter). Called once the
// benchmark's setup has checked what the call answers.
template <typename Call>
void measureCalls(benchmark::State& state, Call call) {
  AllocationMeter meter(state);
  for (auto _ : state) callKeepingAnswer(call);
}

// One part of work timed in turns with others: `batch` makes `calls` calls of it.
struct TurnPart {
  std::function<void()> batch;
  double calls;
};

// The part that calls `call` `calls` times, each answer kept from the optimiser.
template <typename Call>
TurnPart repeatedCall(int calls, Call call) {
  return {[calls, call] {
            for (int i = 0; i < calls; ++i) callKeepingAnswer(call);
          },
          static_cast<double>(calls)};
}

// Times `parts` in turns for as long as `state` runs, and answers, per part, the CPU time of one
// of its calls in nanoseconds, averaged over the iterations. Each iteration times every part's
// batch once (the thread's CPU time), one right after the other, in an order that turns round
// from one iteration to the next, and runs each batch once untimed right before its timed run,
// so that the timed one starts from the caches that the part itself leaves. Costs compared in
// one such benchmark come from the same moments of the machine: on one whose speed moves within
// seconds by more than a goal's margin, separate benchmarks, whose repetitions come seconds or
// minutes apart, leave their ratio to chance.
std::vector<double> timeInTurns(benchmark::State& state, const std::vector<TurnPart>& parts);

// Times `first` and `second` in turns (timeInTurns), each part a batch of `batch` calls, and
// reports the CPU time of one call of each in nanoseconds as the counters `firstName` and
// `secondName`, and the first over the second as "ratio".
template <typename First, typename Second>
void compareInTurns(benchmark::State& state, int batch, const char* firstName, First first,
                    const char* secondName, Second second) {
  const std::vector<double> perCall =
      timeInTurns(state, {repeatedCall(batch, first), repeatedCall(batch, second)});
  state.counters[firstName] = perCall[0];
  state.counters[secondName] = perCall[1];
  state.counters["ratio"] = perCall[0] / perCall[1];
}

// A host as the plug-in sees it: its API object over a simulated, connected, halt-capable target
// with one CPU. Its "PythonConverter" accepts script tasks and runs nothing.
struct BenchHost : pmc_test::HostFixture {
  BenchHost() : HostFixture(pmc_test::ScriptRunner::idle) {}
};

// The instance name of the source at `position` in a generated tree: "pmc<position>".
std::string getSourceName(int position);

// A directory laid out for directory mode: <root>/bin/ stands for the host executable's
// directory, and <root>/config/ holds the top-level file "trace_sources.xml", listing `count`
// register-mode sources with distinct instance names and one file each. With `script`, the one
// source is in script mode instead and <root>/config/ also holds its script, "pmc_trace.py".
// Everything is removed with the object.
class SourceTree {
 public:
  SourceTree(int count, bool script);
  // A register-mode tree of sources with these instance names, in this order, one file each.
  explicit SourceTree(const std::vector<std::string>& names);
  SourceTree(const SourceTree&) = delete;
  SourceTree& operator=(const SourceTree&) = delete;

  int sourceCount() const { return count; }
  bool isScriptMode() const { return script; }
  // The executable directory to hand the API object, ending with its separator.
  std::string getBaseDir() const;
  std::string getConfigDir() const;
  // Every file the plug-in reads to initialise: the top-level file first.
  const std::vector<std::string>& getFiles() const { return files; }
  // The same files by the paths the plug-in opens in directory mode (configuration directory
  // "config"): <base directory>/../config/<name>, the base directory ending with its separator.
  std::vector<std::string> getOpenedPaths() const;

 private:
  void writeFiles(const std::vector<std::string>& names);
  std::string write(const std::string& name, const std::string& text);

  pmc_test::TempDir root{"pmc_bench_"};
  int count;
  bool script;
  std::vector<std::string> files;
};

// What the host's own services do to read `files`, initialisation's floor: for each, the
// stand-in's XML reader opens and parses it, and its register-set reader reads the register sets.
// Answers how many of them it read.
int floorInitialize(const std::vector<std::string>& files);

// The register-mode tree of `count` sources, made on first use and kept until the process ends.
const SourceTree& getSourceTree(int count);

// An API object over `tree` in directory mode, borrowing `host`'s API object; initialised when
// `initialise` is true.
std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi> makeApi(const SourceTree& tree, BenchHost& host,
                                                           bool initialise);

// The saved state of the sources of a tree of `count` sources, in their order, each with
// "enabled" and "panelEnabled" 1: the text that getApiState answers after they were restored.
std::string makeSavedState(int count);
}  // namespace pmc_bench

#endif  // PMC_CFG_API_BENCH_BENCH_SUPPORT_H_
