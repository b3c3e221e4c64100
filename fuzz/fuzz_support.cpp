/*
 * Sets up one host per process for the fuzz targets, makes API objects on it and ends the process
 * when an expectation breaks. An object passes through makeApi, which gives it the host, and then
 * initialisation in createApi; exampleApi keeps one such object and winds it back at each call.
 * checkApi then saves, restores and queries an object, whether or not it initialised. Failures
 * reach require, which walks the calling thread's chain of FailureContext objects before it
 * aborts.
 */
#include "fuzz_support.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "pmc_cfg_api/entry_points.h"
#include "support/json_texts.h"
#include "support/notifications.h"
#include "util/json_text.h"

namespace pmc_fuzz {
namespace {
const char* const exampleFiles[] = {"trace_sources.xml", "pmc_register.xml", "pmc_script.xml",
                                    "pmc_trace.py"};

using pmc_test::request;

// The elements of a saved state, as compact texts, and whether two of them share a name.
std::vector<std::string> stateElements(const std::string& state, bool& namesRepeat) {
  pmc_cfg_api::JsonDocument document;
  require(pmc_cfg_api::parseJson(state, document) && document.IsObject(), "state is JSON");
  const auto sources = document.FindMember("sources");
  require(sources != document.MemberEnd() && sources->value.IsArray(), "state has sources");
  std::vector<std::string> elements;
  std::set<std::string> names;
  namesRepeat = false;
  for (const pmc_cfg_api::JsonValue& element : sources->value.GetArray()) {
    require(element.IsObject() && element.HasMember("name") && element["name"].IsString(),
            "state element is named");
    // The insert stands before the || so that names are still recorded after a repeat is found: a,
    // b, a gives true.
    namesRepeat = !names.insert(element["name"].GetString()).second || namesRepeat;
    elements.push_back(pmc_cfg_api::writeJson(element));
  }
  return elements;
}

// Expects a text from stateElements, which has already required a string "name"; the parse is
// therefore not checked again.
std::string elementName(const std::string& element) {
  pmc_cfg_api::JsonDocument document;
  pmc_cfg_api::parseJson(element, document);
  return document["name"].GetString();
}
}  // namespace

FuzzHost::FuzzHost() {
  std::error_code error;
  require(std::filesystem::is_directory(collateralDir.path(), error), "temporary directory");
  for (const char* name : exampleFiles) {
    std::filesystem::copy_file(std::filesystem::path(PMC_FUZZ_EXAMPLES_DIR) / name,
                               collateralDir.path() / name, error);
    require(!error, "copy of a bundled example");
  }
  // PMC_FUZZ_VERBOSE keeps the lines on stderr, for reading what a finding did.
  if (std::getenv("PMC_FUZZ_VERBOSE") == nullptr) dropped.emplace();
  setSourceConfigApiFuncPtr(&pmc_test::ignoreNotification);
}

bool FuzzHost::write(const std::string& fileName, const std::string& text) const {
  return !collateralDir.write(fileName, text).empty();
}

bool FuzzHost::remove(const std::string& fileName) const {
  std::error_code error;
  std::filesystem::remove(collateralDir.path() / fileName, error);
  // The second call overwrites `error`, so the outcome rests on whether the file is gone: removing
  // one that never existed succeeds, and a path that cannot be examined fails.
  return !std::filesystem::exists(collateralDir.path() / fileName, error) && !error;
}

FuzzHost& host() {
  static FuzzHost instance;
  return instance;
}

void ApiDeleter::operator()(pmc_cfg_api::TraceSourceConfigApi* api) const {
  deleteSourceConfigApi(api);
}

ApiPtr makeApi(const std::string& topFile) {
  FuzzHost& fuzzHost = host();  // the collateral manager must be there before the object is made
  ApiPtr api(createSourceConfigApi({"", topFile}));
  require(api != nullptr, "createSourceConfigApi answers an object");
  setupSourceConfigApiDependency(api.get(), &fuzzHost.api(), "qel::ZephalonApi");
  return api;
}

// Hands back the object even when initialisation fails, so that a caller can still run checkApi on
// it.
ApiPtr createApi(const std::string& topFile, bool& initialized) {
  ApiPtr api = makeApi(topFile);
  initialized = initSourceConfigApi(api.get());
  return api;
}

pmc_cfg_api::TraceSourceConfigApi& exampleApi() {
  static std::string initialState;
  // Built after `initialState` and, through makeApi, after the host, so at exit it is destroyed
  // before both. The lambda runs once; the restore below it runs at each call and undoes what an
  // earlier input changed.
  static const ApiPtr api = [] {
    bool initialized = false;
    ApiPtr made = createApi("trace_sources.xml", initialized);
    require(initialized, "the bundled examples initialise");
    initialState = made->getApiState();
    return made;
  }();
  require(api->loadApiState(initialState), "the initial state restores");
  return *api;
}

namespace {
// Head of a linked stack, one per thread, so a failure prints no other thread's texts.
thread_local FailureContext* innermostContext = nullptr;
}  // namespace

FailureContext::FailureContext(const char* label, const std::string& text)
    : label(label), text(text), outer(innermostContext) {
  // Only a reference to the text is held, so a string filled in later, such as a report, prints
  // with its contents at the time of the failure.
  innermostContext = this;
}

// Right only when contexts end in reverse order of their creation, as nested locals do.
FailureContext::~FailureContext() { innermostContext = outer; }

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "pmc_fuzz: broken invariant: %s\n", what);
  for (const FailureContext* context = innermostContext; context != nullptr;
       context = context->outer) {
    std::fprintf(stderr, "pmc_fuzz: %s (%lu bytes): ", context->label,
                 static_cast<unsigned long>(context->text.size()));
    // Bytes that are not printable ASCII as \xNN, so that the log stays text.
    for (const char c : context->text) {
      const auto byte = static_cast<unsigned char>(c);
      // Escaping the backslash as \x5C keeps the log unambiguous: a newline prints as \x0A, while
      // a literal \x0A in the text prints as \x5Cx0A.
      if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
        std::fputc(byte, stderr);
      } else {
        std::fprintf(stderr, "\\x%02X", byte);
      }
    }
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
  // An abort, unlike an exception, cannot be swallowed by the catch (...) blocks in the targets.
  std::abort();
}

std::string respond(pmc_cfg_api::TraceSourceConfigApi* api, const std::string& request) {
  std::string response;
  require(getSourceConfigApiResponse(api, request, response) == 0,
          "getSourceConfigApiResponse answers 0");
  return response;
}

void checkApi(pmc_cfg_api::TraceSourceConfigApi& api) {
  bool namesRepeat = false;
  const std::string saved = api.getApiState();
  const std::vector<std::string> elements = stateElements(saved, namesRepeat);
  // Without sources the right side is false, so an object must refuse its own empty state.
  require(api.loadApiState(saved) == !elements.empty(), "a saved state is accepted");
  const std::string restored = api.getApiState();
  // With two sources of one name both take the first element, so only a second round is stable.
  require(restored == saved || namesRepeat, "a saved state restores to the same text");
  require(!api.loadApiState(restored) || api.getApiState() == restored, "a restore is stable");

  // The answer to dbg-print tells whether the object is initialised, which decides below if
  // answers are compared.
  const bool initialized = respond(&api, request("dbg-print", "{}")) == "OK";
  std::set<std::string> asked;
  // Reads the state afresh, because the restores above may have changed elements that share a name
  // and get-data is compared with the current text.
  for (const std::string& element : stateElements(api.getApiState(), namesRepeat)) {
    const std::string name = elementName(element);
    // These three answers may be anything; respond still requires the return code 0.
    respond(&api, request("check-configurability", element));
    respond(&api, request("get-programmed-data", element));
    respond(&api, request("", element));
    if (!initialized || !asked.insert(name).second) continue;  // requests reach the first only
    require(respond(&api, request("get-data", element)) == element, "get-data answers the state");
    require(respond(&api, request("update", element)) == "OK", "update takes the state");
  }
  for (int kind = -1; kind <= 3; ++kind) {
    const qel::Configuration all = api.getConfig(kind);
    // `elements` dates from the first save, so this also shows that the restores and requests kept
    // the number of sources.
    require(all.configurations().size() == elements.size(), "one configuration per source");
  }
}
}  // namespace pmc_fuzz
