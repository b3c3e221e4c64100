#include "pmc_cfg_api/entry_points.h"

#include <utility>

#include "host/zephalon_api.h"
#include "pmc_cfg_api/debug_switch.h"
#include "util/executable_directory.h"
#include "util/log_line.h"

DebugCtl dbgSrcCfg("TRACE_SRC_CFG_API_DEBUG_PMC");

namespace {
std::string argumentAt(const std::vector<std::string>& args, std::size_t index) {
  return index < args.size() ? args[index] : std::string();
}
}  // namespace

extern "C" {
pmc_cfg_api::TraceSourceConfigApi* createSourceConfigApi(std::vector<std::string> args) {
  PMC_DEBUG_LINE(dbgSrcCfg, "createSourceConfigApi", "DBG: called createSourceConfigApi");
  // The host allocated the vector and the plug-in frees it before returning, whichever side the
  // platform's calling convention has destroy a by-value argument; host and plug-in share one
  // runtime, so either side may free it.
  const std::vector<std::string> arguments = std::move(args);
  return new pmc_cfg_api::TraceSourceConfigApi(pmc_cfg_api::getExecutableDirectory(),
                                               argumentAt(arguments, 0), argumentAt(arguments, 1));
}

void setupSourceConfigApiDependency(pmc_cfg_api::TraceSourceConfigApi* api,
                                    qel::ISequencerApi* dependency,
                                    const std::string& dependencyType) {
  PMC_DEBUG_LINE(dbgSrcCfg, "setupSourceConfigApiDependency",
                 "DBG: called setupSourceConfigApiDependency with " << dependencyType);
  if (api == nullptr) return;
  if (dependencyType.find("qel::ZephalonApi") != std::string::npos) {
    api->setZephalonApi(dynamic_cast<qel::ZephalonApi*>(dependency));
  }
}

void setSourceConfigApiFuncPtr(void (*fn)(std::string)) {
  pmc_cfg_api::TraceSourceConfigApi::update_server = fn;
}

bool initSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api) {
  PMC_DEBUG_LINE(dbgSrcCfg, "initSourceConfigApi", "DBG: called initSourceConfigApi");
  if (api == nullptr) return false;
  return api->initialize();
}

void getSourceConfigApiName(pmc_cfg_api::TraceSourceConfigApi* api, std::string& nameOut) {
  if (api == nullptr) return;
  nameOut = api->getApiName();
  PMC_DEBUG_LINE(dbgSrcCfg, "getSourceConfigApiName",
                 "DBG: called getSourceConfigApiName - name is " << nameOut);
}

int getSourceConfigApiResponse(pmc_cfg_api::TraceSourceConfigApi* api, const std::string& request,
                               std::string& response) {
  PMC_DEBUG_LINE(dbgSrcCfg, "getSourceConfigApiResponse", "DBG: called getSourceConfigApiResponse");
  // No object: answered like an object that is not initialised.
  response = api != nullptr ? api->getApiResponse(request) : "ERROR: pmc_cfg_api not initialized ";
  return 0;
}

bool checkSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api, std::string& report) {
  PMC_DEBUG_LINE(dbgSrcCfg, "checkSourceConfigApi", "DBG: called checkSourceConfigApi");
  if (api == nullptr) return false;
  return api->check(report);
}

void deleteSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api) {
  // A sink that deletes the object from inside one of its calls must not pull it from under
  // that call; the object then goes when the call returns.
  if (api == nullptr || api->deferDeletion()) return;
  delete api;
}
}
