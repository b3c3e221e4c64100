// The JSON requests of the host's user interface, each beside its floor: the rapidjson work the
// request cannot avoid, done directly. A floor parses the request and its arguments (iteratively,
// as the plug-in must, to keep deep texts off the stack), reads the members the answer depends on,
// and builds and writes the answer; the setup checks that it answers what the plug-in answers.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <mutex>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "support/json_texts.h"

namespace pmc_bench {
namespace {
constexpr unsigned parseFlags = rapidjson::kParseIterativeFlag;

// The state of one PMC source, as the floors keep it.
struct SourceState {
  int enabled = 0;
  int panelEnabled = 0;
};

const rapidjson::Value* findString(const rapidjson::Value& object, const char* name) {
  const auto member = object.FindMember(name);
  return member != object.MemberEnd() && member->value.IsString() ? &member->value : nullptr;
}

bool sameText(const rapidjson::Value& value, const char* text) {
  return std::string_view(value.GetString(), value.GetStringLength()) == text;
}

// Parses the request and its arguments into the two documents, and checks what every answer
// needs: recipient, request type and source name. Answers the source name, or null.
const rapidjson::Value* parseRequest(const std::string& request, const char* requestType,
                                     rapidjson::Document& document,
                                     rapidjson::Document& arguments) {
  document.Parse<parseFlags>(request.c_str());
  if (document.HasParseError() || !document.IsObject()) return nullptr;
  const rapidjson::Value* recipient = findString(document, "recipient");
  const rapidjson::Value* type = findString(document, "requestType");
  const rapidjson::Value* argumentText = findString(document, "requestArguments");
  if (recipient == nullptr || type == nullptr || argumentText == nullptr) return nullptr;
  if (!sameText(*recipient, "pmc_cfg_api") || !sameText(*type, requestType)) return nullptr;
  arguments.Parse<parseFlags>(argumentText->GetString());
  if (arguments.HasParseError() || !arguments.IsObject()) return nullptr;
  return findString(arguments, "name");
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
  const auto enabled = arguments.FindMember("enabled");
  const auto panelEnabled = arguments.FindMember("panelEnabled");
  if (enabled == arguments.MemberEnd() || !enabled->value.IsInt()) return {};
  if (panelEnabled == arguments.MemberEnd() || !panelEnabled->value.IsInt()) return {};
  source.enabled = enabled->value.GetInt();
  source.panelEnabled = panelEnabled->value.GetInt();
  return "OK";
}

std::string floorCheckConfigurability(const std::string& request, SourceState&) {
  rapidjson::Document document;
  rapidjson::Document arguments;
  if (parseRequest(request, "check-configurability", document, arguments) == nullptr) return {};
  return "OK";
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
  AllocationMeter meter(state);
  for (auto _ : state) {
    std::string answer = api->getApiResponse(text);
    benchmark::DoNotOptimize(answer);
  }
}

void benchGetApiResponseFloor(benchmark::State& state, const RequestCase* request) {
  const std::string text = pmc_test::request(request->requestType, request->arguments);
  SourceState source;
  if (request->floor(text, source).empty()) {
    state.SkipWithError("the floor does not understand its request");
    return;
  }
  AllocationMeter meter(state);
  for (auto _ : state) {
    std::string answer = request->floor(text, source);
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

BENCHMARK_CAPTURE(benchGetApiResponse, getData, &getDataCase)->Name("getApiResponse/get-data");
BENCHMARK_CAPTURE(benchGetApiResponseFloor, getData, &getDataCase)
    ->Name("floor/getApiResponse/get-data");
BENCHMARK_CAPTURE(benchGetApiResponse, update, &updateCase)->Name("getApiResponse/update");
BENCHMARK_CAPTURE(benchGetApiResponseFloor, update, &updateCase)
    ->Name("floor/getApiResponse/update");
BENCHMARK_CAPTURE(benchGetApiResponse, check, &checkCase)
    ->Name("getApiResponse/check-configurability");
BENCHMARK_CAPTURE(benchGetApiResponseFloor, check, &checkCase)
    ->Name("floor/getApiResponse/check-configurability");
BENCHMARK(benchUncontendedCallLock)->Name("callLock/uncontended");
BENCHMARK(benchGetApiName)->Name("getApiName");
}  // namespace pmc_bench
