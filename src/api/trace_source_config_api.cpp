#include "pmc_cfg_api/trace_source_config_api.h"

#include <algorithm>
#include <memory>

#include "api/call_scope.h"
#include "host/xml_parser.h"
#include "pmc/trace_source.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "util/collateral_lookup.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
// apiName comes first: strApiNotInitialized is composed from it.
const std::string TraceSourceConfigApi::apiName = "pmc_cfg_api";
const std::string TraceSourceConfigApi::strDbgPrint = "dbg-print";
const std::string TraceSourceConfigApi::strGetData = "get-data";
const std::string TraceSourceConfigApi::strUpdate = "update";
const std::string TraceSourceConfigApi::strOk = "OK";
const std::string TraceSourceConfigApi::strUnsupported = "UNSUPPORTED";
const std::string TraceSourceConfigApi::strInvalidInput = "ERROR: invalid input ";
const std::string TraceSourceConfigApi::strInvalidJson = "ERROR: invalid Json ";
const std::string TraceSourceConfigApi::strIpNotFound = "ERROR: IP not found ";
const std::string TraceSourceConfigApi::strApiCallFailed = "ERROR: call failed ";
const std::string TraceSourceConfigApi::strApiNotInitialized =
    "ERROR: " + TraceSourceConfigApi::apiName + " not initialized ";

namespace {
std::string withBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}
}  // namespace

TraceSourceConfigApi::TraceSourceConfigApi(const std::string& baseDir, const std::string& configDir,
                                           const std::string& configFile)
    : initialized(false), zephalonApi(nullptr) {
  if (!configDir.empty()) {
    this->baseDir = withBackslashes(baseDir);
    this->configDir = this->baseDir + "\\..\\" + withBackslashes(configDir);
    this->configFile = this->configDir + "\\" + configFile;
  } else {
    this->configFile = locateCollateralFile(configFile);
    if (this->configFile.empty()) {
      PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::TraceSourceConfigApi",
                     "[" << apiName << "] File not found: " << configFile);
    }
  }
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::TraceSourceConfigApi",
                 "[" << apiName << "] File path: " << this->configFile);
  name = apiName;
}

TraceSourceConfigApi::~TraceSourceConfigApi() {
  // A call still running on another thread finishes before its sources go.
  const std::lock_guard<std::recursive_mutex> lock(callMutex);
  clearSources();
}

std::string TraceSourceConfigApi::getApiName() {
  const CallScope scope(*this);
  return name;
}

void TraceSourceConfigApi::setZephalonApi(qel::ZephalonApi* api) {
  const CallScope scope(*this);
  zephalonApi = api;
}

bool TraceSourceConfigApi::deferDeletion() {
  const std::lock_guard<std::recursive_mutex> lock(callMutex);
  if (activeCalls == 0) return false;
  deletePending = true;
  return true;
}

bool TraceSourceConfigApi::initialize() { return initialize(configFile); }

bool TraceSourceConfigApi::initialize(const std::string& path) {
  const CallScope scope(*this);
  if (scope.nested()) {
    // The call in progress walks the sources that a rebuild would free.
    PMC_ERROR_LINE(
        dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initialize",
        "[" << apiName << "] Unable to initialize - another call on this object is in progress");
    return false;
  }
  initialized = false;
  clearSources();  // initialising again rebuilds from the file, so the earlier sources go first
  auto parser = std::make_unique<qel::XmlParser>();
  if (!parser->Open(path)) {
    PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initialize",
                   "[" << apiName << "] Unable to initialize - couldn't open input file: " << path);
    return false;
  }
  if (initializeSources(parser.get())) {
    initialized = true;
    return true;
  }
  PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initialize",
                 "[" << apiName << "] Unable to initialize - couldn't open input file: " << path);
  return false;
}

bool TraceSourceConfigApi::initializeSources(qel::XmlParser* parser) {
  const pugi::xml_node root = parser->top_node();
  for (pugi::xml_node_iterator child = root.begin(); child != root.end(); ++child) {
    if (std::string(child->name()) != "trace_source") continue;
    const std::string instanceName = qel::XmlParser::getAttribute(child, "instanceName");
    const std::string configPath = qel::XmlParser::getAttribute(child, "configPath");
    const std::string type = qel::XmlParser::getAttribute(child, "type");
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                   "Trace Source: " << type);
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                   "\t\tinstance_name: " << instanceName);

    std::string path;
    if (configDir.empty()) {
      path = locateCollateralFile(configPath);
      if (path.empty()) {
        path = "ERROR - Collateral Manager didn't find file: " + configPath;
        PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                       "[" << apiName << "] File not found: " << configPath);
      }
    } else {
      path = configDir + "\\" + configPath;
    }
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                   "\t\tconfig_path: " << path);

    auto source = std::make_unique<TraceSource>();
    if (!source->initialize(instanceName, path, zephalonApi)) {
      PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                     "TraceSource::initialize(...) failed!");
      return false;
    }
    sources.push_back(source.get());  // if push_back fails, the unique_ptr still frees the source
    source.release();
    sourceNames.push_back(sources.back()->name());
  }
  return true;
}

int TraceSourceConfigApi::index(const std::string& sourceName) {
  for (std::size_t i = 0; i < sourceNames.size(); ++i) {
    if (sourceNames[i] == sourceName) return static_cast<int>(i);
  }
  return -1;
}

void TraceSourceConfigApi::print() {
  const CallScope scope(*this);
  for (ITraceSource* source : sources) source->print();
}

qel::Configuration TraceSourceConfigApi::getConfig(int kind) {
  const CallScope scope(*this);
  qel::Configuration all("All IP configuration");
  for (ITraceSource* source : sources) all.addConfiguration(source->getConfig(kind));
  return all;
}

void TraceSourceConfigApi::clearSources() {
  for (ITraceSource* source : sources) delete source;
  sources.clear();
  sourceNames.clear();
}
}  // namespace pmc_cfg_api
