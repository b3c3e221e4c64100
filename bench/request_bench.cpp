// The JSON requests of the host's user interface, each beside two anchors and its floor. The
// anchors are what a user could pick instead of the plug-in for the same work: simdjson with one
// parser reused for both texts, and rapidjson at its best (both texts parsed in place, the pool
// on a stack buffer); each reads the members the answer depends on and appends the answer to the
// returned string. The floor repeats the plug-in's former recipe (documents with heap pools, an
// answer document written through a string buffer), for comparison only. Every setup checks that
// the anchor or floor answers what the plug-in answers.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "support/json_texts.h"
#include "util/json_text.h"

namespace pmc_bench {
namespace {
using pmc_cfg_api::findStringMember;

constexpr unsigned parseFlags = rapidjson::kParseIterativeFlag;

// The state of one PMC source, as the floors keep it.
struct SourceState {
  int enabled = 0;
  int panelEnabled = 0;
};

bool sameText(const rapidjson::Value& value, const char* text) {
  return std::string_view(value.GetString(), value.GetStringLength()) == text;
}

// Takes "enabled" and "panelEnabled" of an update's arguments; false when either is not an integer.
bool takeUpdate(const rapidjson::Value& arguments, SourceState& source) {
  const auto enabled = arguments.FindMember("enabled");
  const auto panelEnabled = arguments.FindMember("panelEnabled");
  if (enabled == arguments.MemberEnd() || !enabled->value.IsInt()) return false;
  if (panelEnabled == arguments.MemberEnd() || !panelEnabled->value.IsInt()) return false;
  source.enabled = enabled->value.GetInt();
  source.panelEnabled = panelEnabled->value.GetInt();
  return true;
}

// Parses the request and its arguments into the two documents, and checks what every answer
// needs: recipient, request type and source name. Answers the source name, or null.
const rapidjson::Value* parseRequest(const std::string& request, const char* requestType,
                                     rapidjson::Document& document,
                                     rapidjson::Document& arguments) {
  document.Parse<parseFlags>(request.c_str());
  if (document.HasParseError() || !document.IsObject()) return nullptr;
  const rapidjson::Value* recipient = findStringMember(document, "recipient");
  const rapidjson::Value* type = findStringMember(document, "requestType");
  const rapidjson::Value* argumentText = findStringMember(document, "requestArguments");
  if (recipient == nullptr || type == nullptr || argumentText == nullptr) return nullptr;
  if (!sameText(*recipient, "pmc_cfg_api") || !sameText(*type, requestType)) return nullptr;
  arguments.Parse<parseFlags>(argumentText->GetString());
  if (arguments.HasParseError() || !arguments.IsObject()) return nullptr;
  return findStringMember(arguments, "name");
}

std::string floorGetData(const std::string& request, SourceState& source) {
  rapidjson::Document document;
  rapidjson::Document arguments;
  const rapidjson::Value* name = parseRequest(request, "get-data", document, arguments);
  if (name == nullptr) return {};
  rapidjson::Document answer(rapidjson::kObjectType);
  rapidjson::Document::AllocatorType& allocator = answer.GetAllocator();
  answer.AddMember("name", rapidjson::Value(name->GetString(), name->GetStringLength(), allocator),
                   allocator);
  answer.AddMember("enabled", source.enabled, allocator);
  answer.AddMember("panelEnabled", source.panelEnabled, allocator);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  answer.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string floorUpdate(const std::string& request, SourceState& source) {
  rapidjson::Document document;
  rapidjson::Document arguments;
  if (parseRequest(request, "update", document, arguments) == nullptr) return {};
  if (!takeUpdate(arguments, source)) return {};
  return "OK";
}

std::string floorCheckConfigurability(const std::string& request, SourceState&) {
  rapidjson::Document document;
  rapidjson::Document arguments;
  if (parseRequest(request, "check-configurability", document, arguments) == nullptr) return {};
  return "OK";
}

// The answer of get-data for `name`, appended as the plug-in writes it.
void appendGetDataAnswer(std::string& answer, std::string_view name, const SourceState& source) {
  answer.append("{\"name\":");
  pmc_cfg_api::appendJsonString(answer, name);
  answer.append(",\"enabled\":");
  pmc_cfg_api::appendJsonInteger(answer, source.enabled);
  answer.append(",\"panelEnabled\":");
  pmc_cfg_api::appendJsonInteger(answer, source.panelEnabled);
  answer.push_back('}');
}

// The simdjson anchor: one parser, reused for the request and its arguments.
simdjson::dom::parser& getSimdjsonParser() {
  static simdjson::dom::parser parser;
  return parser;
}

bool simdjsonString(const simdjson::dom::object& object, const char* key, std::string_view& text) {
  return !object[key].get_string().get(text);
}

bool simdjsonInt(const simdjson::dom::object& object, const char* key, int& result) {
  int64_t number = 0;
  if (object[key].get_int64().get(number)) return false;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  result = static_cast<int>(number);
  return true;
}

// Answers the request as the plug-in answers it for the source "pmc0" in `source`, or an empty
// text when the anchor cannot read it. `requestType` is the one request it answers.
std::string simdjsonAnswer(const std::string& request, const char* requestType,
                           SourceState& source) {
  simdjson::dom::parser& parser = getSimdjsonParser();
  simdjson::dom::object document;
  if (parser.parse(request).get_object().get(document)) return {};
  std::string_view recipient;
  std::string_view type;
  std::string_view argumentText;
  if (!simdjsonString(document, "recipient", recipient) ||
      !simdjsonString(document, "requestType", type) ||
      !simdjsonString(document, "requestArguments", argumentText)) {
    return {};
  }
  if (recipient != "pmc_cfg_api" || type != requestType) return {};
  // The arguments' text lies in the parser's string buffer, which the next parse reuses.
  const std::string arguments(argumentText);
  simdjson::dom::object object;
  if (parser.parse(arguments).get_object().get(object)) return {};
  std::string_view name;
  if (!simdjsonString(object, "name", name) || name != "pmc0") return {};
  // `type` lay in the buffer that the second parse reused: the request type is known anyway.
  std::string answer;
  if (std::strcmp(requestType, "get-data") == 0) {
    appendGetDataAnswer(answer, name, source);
  } else if (std::strcmp(requestType, "update") == 0) {
    int enabled = 0;
    int panelEnabled = 0;
    if (!simdjsonInt(object, "enabled", enabled) ||
        !simdjsonInt(object, "panelEnabled", panelEnabled)) {
      return {};
    }
    source.enabled = enabled;
    source.panelEnabled = panelEnabled;
    answer.append("OK");
  } else {
    answer.append("OK");
  }
  return answer;
}

using InsituDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>,
                               rapidjson::MemoryPoolAllocator<>>;

// The rapidjson anchor: the request (a copy, as the host hands the plug-in one) and then its
// arguments, decoded in place within it, parsed in place, every pool on a stack buffer.
std::string rapidjsonAnswer(std::string request, const char* requestType, SourceState& source) {
  alignas(16) char valueBuffer[1024];
  alignas(16) char stackBuffer[1024];
  rapidjson::MemoryPoolAllocator<> valueAllocator(valueBuffer, sizeof valueBuffer);
  rapidjson::MemoryPoolAllocator<> stackAllocator(stackBuffer, sizeof stackBuffer);
  InsituDocument document(&valueAllocator, 512, &stackAllocator);
  document.ParseInsitu<parseFlags>(&request[0]);
  if (document.HasParseError() || !document.IsObject()) return {};
  const rapidjson::Value* recipient = findStringMember(document, "recipient");
  const rapidjson::Value* type = findStringMember(document, "requestType");
  const rapidjson::Value* argumentText = findStringMember(document, "requestArguments");
  if (recipient == nullptr || type == nullptr || argumentText == nullptr) return {};
  if (!sameText(*recipient, "pmc_cfg_api") || !sameText(*type, requestType)) return {};
  alignas(16) char argumentValueBuffer[1024];
  alignas(16) char argumentStackBuffer[1024];
  rapidjson::MemoryPoolAllocator<> argumentValueAllocator(argumentValueBuffer,
                                                          sizeof argumentValueBuffer);
  rapidjson::MemoryPoolAllocator<> argumentStackAllocator(argumentStackBuffer,
                                                          sizeof argumentStackBuffer);
  InsituDocument arguments(&argumentValueAllocator, 512, &argumentStackAllocator);
  arguments.ParseInsitu<parseFlags>(const_cast<char*>(argumentText->GetString()));
  if (arguments.HasParseError() || !arguments.IsObject()) return {};
  const rapidjson::Value* name = findStringMember(arguments, "name");
  if (name == nullptr || !sameText(*name, "pmc0")) return {};
  std::string answer;
  if (std::strcmp(requestType, "get-data") == 0) {
    appendGetDataAnswer(answer, std::string_view(name->GetString(), name->GetStringLength()),
                        source);
  } else if (std::strcmp(requestType, "update") == 0) {
    if (!takeUpdate(arguments, source)) return {};
    answer.append("OK");
  } else {
    answer.append("OK");
  }
  return answer;
}

// A request to the plug-in for the source "pmc0" (`arguments` name it), and its floor.
struct RequestCase {
  const char* requestType;
  const char* arguments;
  std::string (*floor)(const std::string&, SourceState&);
};

const RequestCase getDataCase{"get-data", R"({"name":"pmc0"})", floorGetData};
const RequestCase updateCase{"update", R"({"name":"pmc0","enabled":1,"panelEnabled":1})",
                             floorUpdate};
const RequestCase checkCase{"check-configurability", R"({"name":"pmc0"})",
                            floorCheckConfigurability};

void benchGetApiResponse(benchmark::State& state, const RequestCase* request) {
  BenchHost host;
  const auto api = makeApi(getSourceTree(1), host, true);
  const std::string text = pmc_test::request(request->requestType, request->arguments);
  SourceState source;
  if (!api || api->getApiResponse(text) != request->floor(text, source)) {
    state.SkipWithError("the plug-in's answer differs from the floor's");
    return;
  }
  measureCalls(state, [&] { return api->getApiResponse(text); });
}

void benchGetApiResponseFloor(benchmark::State& state, const RequestCase* request) {
  const std::string text = pmc_test::request(request->requestType, request->arguments);
  SourceState source;
  if (request->floor(text, source).empty()) {
    state.SkipWithError("the floor does not understand its request");
    return;
  }
  measureCalls(state, [&] { return request->floor(text, source); });
}

// Runs an anchor on the request, after checking that it answers what the floor (and so the
// plug-in) answers.
template <typename Anchor>
void runAnchor(benchmark::State& state, const RequestCase* request, Anchor anchor) {
  const std::string text = pmc_test::request(request->requestType, request->arguments);
  SourceState floorSource;
  SourceState source;
  const std::string answer = anchor(text, request->requestType, source);
  if (answer.empty() || answer != request->floor(text, floorSource)) {
    state.SkipWithError("the anchor's answer differs from the floor's");
    return;
  }
  measureCalls(state, [&] { return anchor(text, request->requestType, source); });
}

void benchSimdjsonAnchor(benchmark::State& state, const RequestCase* request) {
  runAnchor(state, request, simdjsonAnswer);
}

void benchRapidjsonAnchor(benchmark::State& state, const RequestCase* request) {
  runAnchor(state, request, rapidjsonAnswer);
}

// A request to the plug-in and to the simdjson anchor, timed in turns (timeInTurns), batches of
// 1,000: the counters "call" and "simdjson" (per request) and their "ratio".
void benchGetApiResponseInTurns(benchmark::State& state, const RequestCase* request) {
  constexpr int batch = 1000;
  BenchHost host;
  const auto api = makeApi(getSourceTree(1), host, true);
  const std::string text = pmc_test::request(request->requestType, request->arguments);
  SourceState floorSource;
  SourceState source;
  const std::string expected = request->floor(text, floorSource);
  if (!api || api->getApiResponse(text) != expected ||
      simdjsonAnswer(text, request->requestType, source) != expected) {
    state.SkipWithError("the plug-in's or the anchor's answer differs from the floor's");
    return;
  }
  compareInTurns(
      state, batch, "call", [&] { return api->getApiResponse(text); }, "simdjson",
      [&] { return simdjsonAnswer(text, request->requestType, source); });
}

// get-data for the first or the last source of 10,000: the request finds its source in the same
// time whichever it is.
void benchGetDataAt(benchmark::State& state, int position) {
  constexpr int count = 10000;
  BenchHost host;
  const auto api = makeApi(getSourceTree(count), host, true);
  const std::string name = getSourceName(position);
  const std::string text = pmc_test::request("get-data", "{\"name\":\"" + name + "\"}");
  const std::string expected = "{\"name\":\"" + name + "\",\"enabled\":0,\"panelEnabled\":0}";
  if (!api || api->getApiResponse(text) != expected) {
    state.SkipWithError("the plug-in does not answer for the source");
    return;
  }
  measureCalls(state, [&] { return api->getApiResponse(text); });
}

// get-data for the first and the last source of 10,000, timed in turns (timeInTurns), batches of
// 1,000 requests: the counters "source1" and "source10000" (per request) and their "ratio".
void benchGetDataInTurns(benchmark::State& state) {
  constexpr int count = 10000;
  constexpr int batch = 1000;
  BenchHost host;
  const auto api = makeApi(getSourceTree(count), host, true);
  std::string texts[2];
  const int positions[2] = {0, count - 1};
  for (int i = 0; i < 2; ++i) {
    const std::string name = getSourceName(positions[i]);
    texts[i] = pmc_test::request("get-data", "{\"name\":\"" + name + "\"}");
    const std::string expected = "{\"name\":\"" + name + "\",\"enabled\":0,\"panelEnabled\":0}";
    if (!api || api->getApiResponse(texts[i]) != expected) {
      state.SkipWithError("the plug-in does not answer for the source");
      return;
    }
  }
  // The ratio is the last source's cost over the first's.
  compareInTurns(
      state, batch, "source10000", [&] { return api->getApiResponse(texts[1]); }, "source1",
      [&] { return api->getApiResponse(texts[0]); });
}

// Of two sources of the same name, the first answers: an update through the name reaches the
// first and leaves the second alone. Checked once, before the lookup benchmarks run.
void benchFirstOfANameAnswers(benchmark::State& state) {
  BenchHost host;
  const SourceTree tree(std::vector<std::string>{"twin", "other", "twin"});
  const auto api = makeApi(tree, host, true);
  const std::string update =
      pmc_test::request("update", R"({"name":"twin","enabled":1,"panelEnabled":1})");
  const std::string expected = R"({"sources":[{"name":"twin","enabled":1,"panelEnabled":1},)"
                               R"({"name":"other","enabled":0,"panelEnabled":0},)"
                               R"({"name":"twin","enabled":0,"panelEnabled":0}]})";
  if (!api || api->getApiResponse(update) != "OK" || api->getApiState() != expected) {
    state.SkipWithError("a request to a shared name does not reach the first source");
    return;
  }
  for (auto _ : state) {
    std::string answer = api->getApiResponse(update);
    benchmark::DoNotOptimize(answer);
  }
}
// What serialising its calls adds to every call on an API object when no other thread competes:
// one lock and unlock of its recursive mutex, beside the request it guards.
void benchUncontendedCallLock(benchmark::State& state) {
  std::recursive_mutex mutex;
  int activeCalls = 0;
  for (auto _ : state) {
    mutex.lock();
    benchmark::DoNotOptimize(++activeCalls);
    --activeCalls;
    mutex.unlock();
  }
}

// The cheapest call that takes the lock: the API object's name.
void benchGetApiName(benchmark::State& state) {
  BenchHost host;
  const auto api = makeApi(getSourceTree(1), host, true);
  if (!api) {
    state.SkipWithError("no API object");
    return;
  }
  for (auto _ : state) {
    std::string name = api->getApiName();
    benchmark::DoNotOptimize(name);
  }
}
}  // namespace

// Each request beside its floor and its two anchors, from one list of the requests.
const bool requestBenchmarksRegistered = [] {
  for (const RequestCase* request : {&getDataCase, &updateCase, &checkCase}) {
    const std::string name = std::string("getApiResponse/") + request->requestType;
    benchmark::RegisterBenchmark(name.c_str(), benchGetApiResponse, request);
    benchmark::RegisterBenchmark(("floor/" + name).c_str(), benchGetApiResponseFloor, request);
    benchmark::RegisterBenchmark(("anchor/simdjson/" + name).c_str(), benchSimdjsonAnchor, request);
    benchmark::RegisterBenchmark(("anchor/rapidjson/" + name).c_str(), benchRapidjsonAnchor,
                                 request);
    benchmark::RegisterBenchmark(("inTurns/" + name).c_str(), benchGetApiResponseInTurns, request);
  }
  return true;
}();
BENCHMARK_CAPTURE(benchGetDataAt, first, 0)->Name("getApiResponse/get-data/source1of10000");
BENCHMARK_CAPTURE(benchGetDataAt, last, 9999)->Name("getApiResponse/get-data/source10000of10000");
BENCHMARK(benchGetDataInTurns)->Name("inTurns/getApiResponse/get-data/source10000of10000");
BENCHMARK(benchFirstOfANameAnswers)->Name("getApiResponse/update/firstOfAName");
BENCHMARK(benchUncontendedCallLock)->Name("callLock/uncontended");
BENCHMARK(benchGetApiName)->Name("getApiName");
}  // namespace pmc_bench
