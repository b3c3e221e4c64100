// Saving and restoring the sources' settings, for 1 to 10,000 sources, each beside its floor.
// Saving cannot avoid writing one element per source: its floor appends them to the text
// directly, with no document. Restoring cannot avoid one parse of the state and, since a source
// is handed its element as text and the host is told of it, writing one element and one
// notification (its escaped text, moved into the sink) per source. The cost per source must not
// grow with the number of sources.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "support/notifications.h"
#include "util/json_text.h"

namespace pmc_bench {
namespace {
constexpr unsigned parseFlags = rapidjson::kParseIterativeFlag;

struct SourceState {
  std::string name;
  int enabled;
  int panelEnabled;
};

std::vector<SourceState> makeSourceStates(int count) {
  std::vector<SourceState> sources;
  for (int position = 0; position < count; ++position) {
    sources.push_back(SourceState{getSourceName(position), 1, 1});
  }
  return sources;
}

std::string floorGetApiState(const std::vector<SourceState>& sources) {
  std::string text = "{\"sources\":[";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (i != 0) text.push_back(',');
    text.append("{\"name\":");
    pmc_cfg_api::appendJsonString(text, sources[i].name);
    text.append(",\"enabled\":");
    pmc_cfg_api::appendJsonInteger(text, sources[i].enabled);
    text.append(",\"panelEnabled\":");
    pmc_cfg_api::appendJsonInteger(text, sources[i].panelEnabled);
    text.push_back('}');
  }
  text.append("]}");
  return text;
}

// Hands the notification for one restored element to the sink, as the plug-in writes it.
void notify(const std::string& element) {
  std::string message;
  message.reserve(48 + element.size() * 5 / 4);
  message.append("{\"source\":\"pmc_cfg_api\",\"eventType\":\"update\",\"eventData\":");
  pmc_cfg_api::appendJsonString(message, element);
  message.push_back('}');
  pmc_test::ignoreNotification(std::move(message));
}

// Answers how many named elements it wrote and notified.
int floorLoadApiState(const std::string& state) {
  pmc_cfg_api::JsonDocument document;
  document.Parse<parseFlags>(state.c_str());
  if (document.HasParseError() || !document.IsObject()) return 0;
  const auto elements = document.FindMember("sources");
  if (elements == document.MemberEnd() || !elements->value.IsArray()) return 0;
  int written = 0;
  std::string text;
  for (const pmc_cfg_api::JsonValue& element : elements->value.GetArray()) {
    if (pmc_cfg_api::findStringMember(element, "name") == nullptr) continue;
    text.clear();
    pmc_cfg_api::appendJson(text, element);
    notify(text);
    ++written;
  }
  return written;
}

// Installs a sink that drops every notification for the life of the object.
class ScopedNotificationSink {
 public:
  ScopedNotificationSink() : previous(pmc_cfg_api::TraceSourceConfigApi::update_server) {
    pmc_cfg_api::TraceSourceConfigApi::update_server = pmc_test::ignoreNotification;
  }
  ~ScopedNotificationSink() { pmc_cfg_api::TraceSourceConfigApi::update_server = previous; }
  ScopedNotificationSink(const ScopedNotificationSink&) = delete;
  ScopedNotificationSink& operator=(const ScopedNotificationSink&) = delete;

 private:
  void (*previous)(std::string);
};

// Saving or restoring (`restore`) the state of all the sources of an API object over
// `state.range(0)` sources, which has restored that state first.
void benchApiState(benchmark::State& state, bool restore) {
  const int count = static_cast<int>(state.range(0));
  const ScopedNotificationSink sink;
  BenchHost host;
  const auto api = makeApi(getSourceTree(count), host, true);
  const std::string saved = makeSavedState(count);
  if (!api || !api->loadApiState(saved) || (!restore && api->getApiState() != saved)) {
    state.SkipWithError(restore ? "the plug-in refuses the state"
                                : "the plug-in does not save the state it restored");
    return;
  }
  state.counters["sources"] = count;
  if (restore) {
    measureCalls(state, [&] { return api->loadApiState(saved); });
  } else {
    measureCalls(state, [&] { return api->getApiState(); });
  }
}

void benchGetApiStateFloor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<SourceState> sources = makeSourceStates(count);
  if (floorGetApiState(sources) != makeSavedState(count)) {
    state.SkipWithError("the floor writes another state");
    return;
  }
  state.counters["sources"] = count;
  measureCalls(state, [&] { return floorGetApiState(sources); });
}

void benchLoadApiStateFloor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string saved = makeSavedState(count);
  if (floorLoadApiState(saved) != count) {
    state.SkipWithError("the floor does not find every source");
    return;
  }
  state.counters["sources"] = count;
  measureCalls(state, [&] { return floorLoadApiState(saved); });
}

// Saving or restoring (`restore`) at 10, 100, 1,000 and 10,000 sources, and its floor at the
// same counts, timed in turns (timeInTurns), each batch over about 10,000 sources: the counters
// "nearPerSource" (the slope from 10 to 100 sources), "perSource" and "floorPerSource" (the slopes
// from 1,000 to 10,000), the "ratio" of the last two and the "flatness", top slope over near.
void benchStateInTurns(benchmark::State& state, bool restore) {
  constexpr int counts[] = {10, 100, 1000, 10000};
  const ScopedNotificationSink sink;
  BenchHost host;
  std::vector<std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi>> apis;
  std::vector<std::string> saved;
  std::vector<std::vector<SourceState>> sources;
  for (const int count : counts) {
    apis.push_back(makeApi(getSourceTree(count), host, true));
    saved.push_back(makeSavedState(count));
    sources.push_back(makeSourceStates(count));
    pmc_cfg_api::TraceSourceConfigApi* api = apis.back().get();
    if (api == nullptr || !api->loadApiState(saved.back()) || api->getApiState() != saved.back() ||
        floorGetApiState(sources.back()) != saved.back() ||
        floorLoadApiState(saved.back()) != count) {
      state.SkipWithError("the plug-in or the floor does not save and restore the state");
      return;
    }
  }
  std::vector<TurnPart> parts;
  for (std::size_t i = 0; i < apis.size(); ++i) {
    const int repeats = 10000 / counts[i];
    pmc_cfg_api::TraceSourceConfigApi* api = apis[i].get();
    const std::string& text = saved[i];
    const std::vector<SourceState>& states = sources[i];
    if (restore) {
      parts.push_back(repeatedCall(repeats, [api, &text] { return api->loadApiState(text); }));
      parts.push_back(repeatedCall(repeats, [&text] { return floorLoadApiState(text); }));
    } else {
      parts.push_back(repeatedCall(repeats, [api] { return api->getApiState(); }));
      parts.push_back(repeatedCall(repeats, [&states] { return floorGetApiState(states); }));
    }
  }
  // Per call, in the order of `parts`: the call and the floor at each count.
  const std::vector<double> perCall = timeInTurns(state, parts);
  const auto slope = [&](std::size_t low, std::size_t high, std::size_t which) {
    return (perCall[2 * high + which] - perCall[2 * low + which]) / (counts[high] - counts[low]);
  };
  const double near = slope(0, 1, 0);
  const double top = slope(2, 3, 0);
  const double floorTop = slope(2, 3, 1);
  state.counters["nearPerSource"] = near;
  state.counters["perSource"] = top;
  state.counters["floorPerSource"] = floorTop;
  state.counters["ratio"] = top / floorTop;
  state.counters["flatness"] = top / near;
}

void sourceCounts(benchmark::internal::Benchmark* bench) {
  for (const int count : {1, 10, 100, 1000, 10000}) bench->Arg(count);
}
}  // namespace

BENCHMARK_CAPTURE(benchApiState, save, false)->Name("getApiState")->Apply(sourceCounts);
BENCHMARK(benchGetApiStateFloor)->Name("floor/getApiState")->Apply(sourceCounts);
BENCHMARK_CAPTURE(benchApiState, restore, true)->Name("loadApiState")->Apply(sourceCounts);
BENCHMARK(benchLoadApiStateFloor)->Name("floor/loadApiState")->Apply(sourceCounts);
BENCHMARK_CAPTURE(benchStateInTurns, save, false)->Name("inTurns/getApiState");
BENCHMARK_CAPTURE(benchStateInTurns, restore, true)->Name("inTurns/loadApiState");
}  // namespace pmc_bench
