// The API object over the bundled examples driven from four threads at once. The input is read
// as operations: one byte whose low two bits pick the thread and whose rest picks the operation,
// one argument byte, and for an operation that takes a text a length byte and that many bytes.
// Each thread runs at most 16 operations; they all start together and are joined before the
// object is checked as the other targets check it.
//
// Whatever the interleaving, the object keeps its two sources and stays initialised, since every
// initialisation reads the same files: requests for them get their answers, every saved state
// is JSON holding both, a state saved earlier restores, and every check is clean. Under
// ThreadSanitizer (the seed corpus replays in the "tsan" build) the same runs look for races.
#include <rapidjson/document.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "pmc_cfg_api/entry_points.h"
#include "support/json_texts.h"
#include "support/notifications.h"

namespace {
using pmc_cfg_api::TraceSourceConfigApi;
using pmc_fuzz::require;
using pmc_fuzz::respond;
using pmc_test::request;

constexpr std::size_t threadCount = 4;
constexpr std::size_t maxOperationsPerThread = 16;

enum class Kind : std::uint8_t {
  getData,
  update,
  checkConfigurability,
  getProgrammedData,
  dbgPrint,
  junkRequest,      // the text is the whole request
  requestWithText,  // the text is the arguments of a request of a type the argument picks
  getConfig,
  save,
  restoreText,   // the text is the state
  restoreSaved,  // the state this thread saved last, or the one before the threads began
  initialize,
  check,
  getName,
  setDependency,
  setNotificationSink,
  count
};

bool takesText(Kind kind) {
  return kind == Kind::junkRequest || kind == Kind::requestWithText || kind == Kind::restoreText;
}

struct Operation {
  Kind kind = Kind::count;
  std::uint8_t argument = 0;
  std::string text;
};

// The operations of each thread, read from the input.
std::vector<std::vector<Operation>> readOperations(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<Operation>> threads(threadCount);
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    const std::uint8_t code = next();
    Operation operation;
    operation.kind = static_cast<Kind>((code >> 2) % static_cast<unsigned>(Kind::count));
    operation.argument = next();
    if (takesText(operation.kind)) {
      const std::size_t length = next();
      const std::size_t taken = length < size - at ? length : size - at;
      operation.text.assign(reinterpret_cast<const char*>(data + at), taken);
      at += taken;
    }
    std::vector<Operation>& thread = threads[code % threadCount];
    if (thread.size() < maxOperationsPerThread) thread.push_back(std::move(operation));
  }
  return threads;
}

// The source a request names: the two there are, then two that are not.
const char* sourceName(std::uint8_t argument) {
  static const char* const names[] = {"pmc", "pmc_script", "PMC", ""};
  return names[argument % 4];
}
bool isSource(std::uint8_t argument) { return argument % 4 < 2; }

std::string nameArguments(std::uint8_t argument) {
  return std::string(R"({"name":")") + sourceName(argument) + "\"}";
}

// An update of the source the low bits pick, with values the higher bits pick, as numbers or as
// texts: every one of them is taken.
std::string updateArguments(std::uint8_t argument) {
  static const char* const values[] = {"0", "1", "-1", "2147483647"};
  const bool quoted = (argument & 0x40) != 0;
  const auto value = [&](int index) {
    return quoted ? std::string("\"") + values[index] + "\"" : std::string(values[index]);
  };
  return std::string(R"({"name":")") + sourceName(argument) + R"(","enabled":)" +
         value((argument >> 2) % 4) + R"(,"panelEnabled":)" + value((argument >> 4) % 4) + "}";
}

// Checks a saved state: JSON, with the two sources.
void checkState(const std::string& state) {
  rapidjson::Document document;
  document.Parse(state.data(), state.size());
  require(!document.HasParseError() && document.IsObject() && document.HasMember("sources") &&
              document["sources"].IsArray() && document["sources"].Size() == 2,
          "a saved state is JSON with both sources");
}

// Checks the answer of "get-data" for the source `name`: its JSON object.
void checkData(const std::string& answer, const char* name) {
  rapidjson::Document document;
  document.Parse(answer.data(), answer.size());
  require(!document.HasParseError() && document.IsObject() && document.HasMember("name") &&
              document["name"] == name && document.HasMember("enabled") &&
              document["enabled"].IsInt() && document.HasMember("panelEnabled") &&
              document["panelEnabled"].IsInt(),
          "get-data answers the source's object");
}

void run(TraceSourceConfigApi& api, const Operation& operation, std::string& saved) {
  const std::uint8_t argument = operation.argument;
  const bool known = isSource(argument);
  switch (operation.kind) {
    case Kind::getData: {
      const std::string answer = respond(&api, request("get-data", nameArguments(argument)));
      if (known) checkData(answer, sourceName(argument));
      break;
    }
    case Kind::update: {
      const std::string answer = respond(&api, request("update", updateArguments(argument)));
      if (known) require(answer == "OK", "an update of a source is taken");
      break;
    }
    case Kind::checkConfigurability: {
      const std::string answer =
          respond(&api, request("check-configurability", nameArguments(argument)));
      if (known) require(answer == "OK", "both sources can be configured on the host's target");
      break;
    }
    case Kind::getProgrammedData: {
      const std::string answer =
          respond(&api, request("get-programmed-data", nameArguments(argument)));
      if (known) require(answer == "UNSUPPORTED", "get-programmed-data is not supported");
      break;
    }
    case Kind::dbgPrint:
      require(respond(&api, request("dbg-print", "{}")) == "OK", "dbg-print answers OK");
      break;
    case Kind::junkRequest:
      respond(&api, operation.text);
      break;
    case Kind::requestWithText: {
      static const char* const types[] = {
          "get-data",  "update", "check-configurability", "get-programmed-data",
          "dbg-print", "other"};
      respond(&api, request(types[argument % 6], operation.text));
      break;
    }
    case Kind::getConfig: {
      static const int kinds[] = {-1, 0, 1, 2, 3, 4, INT_MIN, INT_MAX};
      require(api.getConfig(kinds[argument % 8]).configurations().size() == 2,
              "a configuration for each source");
      break;
    }
    case Kind::save:
      saved = api.getApiState();
      checkState(saved);
      break;
    case Kind::restoreText:
      api.loadApiState(operation.text);
      break;
    case Kind::restoreSaved:
      require(api.loadApiState(saved), "a saved state restores");
      break;
    case Kind::initialize:
      require(initSourceConfigApi(&api), "the bundled examples initialise again");
      break;
    case Kind::check: {
      std::string report;
      require(checkSourceConfigApi(&api, report), "the bundled examples check clean");
      rapidjson::Document document;
      document.Parse(report.data(), report.size());
      require(!document.HasParseError() && document.IsObject(), "the report is JSON");
      break;
    }
    case Kind::getName: {
      std::string name;
      getSourceConfigApiName(&api, name);
      require(name == "pmc_cfg_api", "the object's name");
      break;
    }
    case Kind::setDependency:
      // The same host API object again, or a type the object does not take: either way the
      // next initialisation has the host it had.
      setupSourceConfigApiDependency(&api, &pmc_fuzz::host().api(),
                                     argument % 2 == 0 ? "qel::ZephalonApi" : "qel::Other");
      break;
    case Kind::setNotificationSink:
      setSourceConfigApiFuncPtr(argument % 2 == 0 ? &pmc_test::ignoreNotification : nullptr);
      break;
    case Kind::count:
      break;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    TraceSourceConfigApi& api = pmc_fuzz::exampleApi();
    const std::vector<std::vector<Operation>> operations = readOperations(data, size);
    const std::string initialState = api.getApiState();
    // All threads start together, so that their calls overlap. They wait without spinning: a
    // loop of ours that ran a varying number of times would show the fuzzer new coverage on
    // every run.
    std::promise<void> start;
    const std::shared_future<void> started = start.get_future().share();
    std::vector<std::thread> threads;
    for (const std::vector<Operation>& sequence : operations) {
      threads.emplace_back([&api, &sequence, &initialState, started] {
        std::string saved = initialState;
        started.wait();
        try {
          for (const Operation& operation : sequence) run(api, operation, saved);
        } catch (...) {
          require(false, "nothing throws out of an entry point");
        }
      });
    }
    start.set_value();
    for (std::thread& thread : threads) thread.join();

    checkData(respond(&api, request("get-data", R"({"name":"pmc"})")), "pmc");
    checkState(api.getApiState());
    pmc_fuzz::checkApi(api);
  } catch (...) {
    require(false, "nothing throws out of an entry point");
  }
  return 0;
}
