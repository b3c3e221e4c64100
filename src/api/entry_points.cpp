/*
 * Lets the host drive a TraceSourceConfigApi through functions with C linkage and a plain pointer.
 * The host creates the object, lends it the host API object, initialises it, then asks for names,
 * responses and checks until it deletes it. A call that works on an object first holds it with an
 * EntryCall and then runs inside answerOrFail, so a deletion asked for meanwhile waits and an
 * exception becomes that call's failure answer.
 */
#include "pmc_cfg_api/entry_points.h"

#include <optional>
#include <utility>

#include "api/call_scope.h"
#include "host/zephalon_api.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/version.h"
#include "util/executable_directory.h"
#include "util/log_line.h"

DebugCtl dbgSrcCfg("TRACE_SRC_CFG_API_DEBUG_PMC");

namespace {
// A missing argument reads as empty text: with one argument given, index 1 is not below size 1, so
// the configuration file name is empty. With none given, the empty directory selects collateral
// mode.
std::string argumentAt(const std::vector<std::string>& args, std::size_t index) {
  return index < args.size() ? args[index] : std::string();
}
}  // namespace

extern "C" {
pmc_cfg_api::TraceSourceConfigApi* createSourceConfigApi(std::vector<std::string> args) {
  // The host allocated the vector and the plug-in frees it before returning, whichever side the
  // platform's calling convention has destroy a by-value argument; host and plug-in share one
  // runtime, so either side may free it.
  const std::vector<std::string> arguments = std::move(args);
  return pmc_cfg_api::answerOrFail(
      "createSourceConfigApi",
      [&] {
        PMC_DEBUG_LINE(dbgSrcCfg, "createSourceConfigApi", "DBG: called createSourceConfigApi");
        // The caller owns the result and gives it back through deleteSourceConfigApi. If the
        // constructor throws, the new expression frees the memory itself, so the null answer
        // leaves no object to delete.
        return new pmc_cfg_api::TraceSourceConfigApi(pmc_cfg_api::getExecutableDirectory(),
                                                     argumentAt(arguments, 0),
                                                     argumentAt(arguments, 1));
      },
      []() -> pmc_cfg_api::TraceSourceConfigApi* { return nullptr; });
}

void setupSourceConfigApiDependency(pmc_cfg_api::TraceSourceConfigApi* api,
                                    qel::ISequencerApi* dependency,
                                    const std::string& dependencyType) {
  const auto setUp = [&] {
    PMC_DEBUG_LINE(dbgSrcCfg, "setupSourceConfigApiDependency",
                   "DBG: called setupSourceConfigApiDependency with " << dependencyType);
    if (api == nullptr) return;
    // A substring match, so a decorated type name such as "class qel::ZephalonApi *" is accepted
    // too; other types are ignored.
    if (dependencyType.find("qel::ZephalonApi") != std::string::npos) {
      // The cast gives null when the object is not a ZephalonApi, and that null is what gets
      // stored.
      api->setZephalonApi(dynamic_cast<qel::ZephalonApi*>(dependency));
    }
  };
  // Optional because a null `api` still gets its debug line but has nothing to hold. Declared out
  // here, it outlasts the work and the failure answer.
  std::optional<pmc_cfg_api::EntryCall> call;
  if (api != nullptr) call.emplace(*api);
  pmc_cfg_api::answerOrFail("setupSourceConfigApiDependency", setUp, [] {});
}

void setSourceConfigApiFuncPtr(void (*fn)(std::string)) {
  // Replaces the sink for every object in the process, not just one.
  pmc_cfg_api::TraceSourceConfigApi::update_server = fn;
}

bool initSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api) {
  if (api == nullptr) {
    PMC_DEBUG_LINE(dbgSrcCfg, "initSourceConfigApi", "DBG: called initSourceConfigApi");
    return false;
  }
  // The answer is complete before this ends; its destructor may delete the object, so `api` must
  // not be used after that.
  const pmc_cfg_api::EntryCall call(*api);
  return pmc_cfg_api::answerOrFail(
      "initSourceConfigApi",
      [&] {
        PMC_DEBUG_LINE(dbgSrcCfg, "initSourceConfigApi", "DBG: called initSourceConfigApi");
        return api->initialize();
      },
      [] { return false; });
}

void getSourceConfigApiName(pmc_cfg_api::TraceSourceConfigApi* api, std::string& nameOut) {
  if (api == nullptr) return;
  const pmc_cfg_api::EntryCall call(*api);
  pmc_cfg_api::answerOrFail(
      "getSourceConfigApiName",
      [&] {
        // On a null object or a failed call to getApiName, `nameOut` keeps what the caller had in
        // it.
        nameOut = api->getApiName();
        PMC_DEBUG_LINE(dbgSrcCfg, "getSourceConfigApiName",
                       "DBG: called getSourceConfigApiName - name is " << nameOut);
      },
      [] {});
}

int getSourceConfigApiResponse(pmc_cfg_api::TraceSourceConfigApi* api, const std::string& request,
                               std::string& response) {
  const auto answer = [&] {
    PMC_DEBUG_LINE(dbgSrcCfg, "getSourceConfigApiResponse",
                   "DBG: called getSourceConfigApiResponse");
    // No object: answered like an object that is not initialised.
    response =
        api != nullptr ? api->getApiResponse(request) : "ERROR: pmc_cfg_api not initialized ";
  };
  // If the assignment throws as well, answerOrFail swallows that, and the host finds an empty
  // response.
  const auto failed = [&] {
    response.clear();  // keeps its room, which may be enough for the status
    response = "ERROR: call failed ";
  };
  std::optional<pmc_cfg_api::EntryCall> call;
  if (api != nullptr) call.emplace(*api);
  pmc_cfg_api::answerOrFail("getSourceConfigApiResponse", answer, failed);
  // The same for every outcome; success or failure shows only in the text of `response`.
  return 0;
}

// False means either that errors were found or that the check could not run; with a null `api`,
// `report` is left untouched.
bool checkSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api, std::string& report) {
  if (api == nullptr) {
    PMC_DEBUG_LINE(dbgSrcCfg, "checkSourceConfigApi", "DBG: called checkSourceConfigApi");
    return false;
  }
  const pmc_cfg_api::EntryCall call(*api);
  return pmc_cfg_api::answerOrFail(
      "checkSourceConfigApi",
      [&] {
        PMC_DEBUG_LINE(dbgSrcCfg, "checkSourceConfigApi", "DBG: called checkSourceConfigApi");
        return api->check(report);
      },
      [] { return false; });
}

bool checkSourceConfigApiTexts(pmc_cfg_api::TraceSourceConfigApi* api,
                               const std::vector<std::pair<std::string, std::string>>& texts,
                               std::string& report) {
  if (api == nullptr) {
    PMC_DEBUG_LINE(dbgSrcCfg, "checkSourceConfigApiTexts", "DBG: called checkSourceConfigApiTexts");
    return false;
  }
  const pmc_cfg_api::EntryCall call(*api);
  return pmc_cfg_api::answerOrFail(
      "checkSourceConfigApiTexts",
      [&] {
        PMC_DEBUG_LINE(dbgSrcCfg, "checkSourceConfigApiTexts",
                       "DBG: called checkSourceConfigApiTexts");
        return api->check(texts, report);
      },
      [] { return false; });
}

// Needs no object, so it can be called before one is created. A null pointer skips that number.
const char* getSourceConfigApiVersion(int* major, int* minor, int* patch) {
  if (major != nullptr) *major = PMC_CFG_API_VERSION_MAJOR;
  if (minor != nullptr) *minor = PMC_CFG_API_VERSION_MINOR;
  if (patch != nullptr) *patch = PMC_CFG_API_VERSION_PATCH;
  return PMC_CFG_API_VERSION_TEXT;
}

void deleteSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api) {
  if (api == nullptr) return;
  // The object goes when the last call that holds it returns, on whichever thread: at once when
  // none does, or later, when a sink asked for it from inside a call or another thread's call is
  // in progress or waiting.
  pmc_cfg_api::EntryCall call(*api);
  // Set while `call` still counts as a presence. Alone, the count falls from 1 to 0 on return and
  // the object goes then; with another call inside, it falls from 2 to 1 and that call deletes it.
  call.deleteWhenLeft();
}
}
