// A plug-in as an older build made it: the seven entry points without checkSourceConfigApi. It
// links the plug-in's objects from their static library, which gives it their classes but, since
// this file defines every symbol of entry_points.cpp that the rest uses, not that file's object.
#include <string>
#include <vector>

#include "host/zephalon_api.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/entry_points.h"
#include "util/executable_directory.h"

DebugCtl dbgSrcCfg("TRACE_SRC_CFG_API_DEBUG_PMC");

extern "C" {
pmc_cfg_api::TraceSourceConfigApi* createSourceConfigApi(std::vector<std::string> args) {
  args.resize(2);
  return new pmc_cfg_api::TraceSourceConfigApi(pmc_cfg_api::getExecutableDirectory(), args[0],
                                               args[1]);
}

void setupSourceConfigApiDependency(pmc_cfg_api::TraceSourceConfigApi* api,
                                    qel::ISequencerApi* dependency, const std::string&) {
  if (api != nullptr) api->setZephalonApi(dynamic_cast<qel::ZephalonApi*>(dependency));
}

void setSourceConfigApiFuncPtr(void (*fn)(std::string)) {
  pmc_cfg_api::TraceSourceConfigApi::update_server = fn;
}

bool initSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api) {
  return api != nullptr && api->initialize();
}

void getSourceConfigApiName(pmc_cfg_api::TraceSourceConfigApi* api, std::string& nameOut) {
  if (api != nullptr) nameOut = api->getApiName();
}

int getSourceConfigApiResponse(pmc_cfg_api::TraceSourceConfigApi* api, const std::string& request,
                               std::string& response) {
  response = api != nullptr ? api->getApiResponse(request) : std::string();
  return 0;
}

void deleteSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api) { delete api; }
}
