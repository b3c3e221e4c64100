/*
 * Builds the object's list of trace sources from the top-level XML file and tears it down again.
 * The constructor settles only the path; initialize then creates a TraceSource for the
 * trace_source elements in file order, stops at the first that fails, and marks the object
 * initialised when none did. The vectors sources, sourceNames and firstOfName run parallel by
 * position, sourceIndex maps a name to such a position, and they are filled and emptied under
 * callMutex. A check goes through the same configuration without touching the sources.
 */
#include "pmc_cfg_api/trace_source_config_api.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "api/call_scope.h"
#include "config/check.h"
#include "host/xml_parser.h"
#include "pmc/trace_source.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "source/shared_register_sets.h"
#include "util/collateral_lookup.h"
#include "util/host_path.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
// apiName comes first: strApiNotInitialized is composed from it.
const std::string TraceSourceConfigApi::apiName = "pmc_cfg_api";
// Routed before the arguments are looked at, so it needs no source name; the request must still
// have a "requestArguments" member, or reading it fails first.
const std::string TraceSourceConfigApi::strDbgPrint = "dbg-print";
const std::string TraceSourceConfigApi::strGetData = "get-data";
const std::string TraceSourceConfigApi::strUpdate = "update";
const std::string TraceSourceConfigApi::strOk = "OK";
const std::string TraceSourceConfigApi::strUnsupported = "UNSUPPORTED";
const std::string TraceSourceConfigApi::strInvalidInput = "ERROR: invalid input ";
// The trailing space is part of the answer: an unreadable request x is answered "ERROR: invalid
// Json  - x", with two spaces before the dash.
const std::string TraceSourceConfigApi::strInvalidJson = "ERROR: invalid Json ";
const std::string TraceSourceConfigApi::strIpNotFound = "ERROR: IP not found ";
const std::string TraceSourceConfigApi::strApiCallFailed = "ERROR: call failed ";
const std::string TraceSourceConfigApi::strApiNotInitialized =
    "ERROR: " + TraceSourceConfigApi::apiName + " not initialized ";

TraceSourceConfigApi::TraceSourceConfigApi(const std::string& baseDir, const std::string& configDir,
                                           const std::string& configFile)
    : initialized(false), topFileName(configFile), zephalonApi(nullptr) {
  // An empty configDir selects lookup by file name, and the member then stays empty, which is how
  // initializeSources and checkFiles know the mode later. Otherwise paths are built by joining:
  // "C:\tool\bin", "cfg" and "top.xml" give "C:\tool\bin\..\cfg\top.xml".
  if (!configDir.empty()) {
    this->baseDir = toHostSeparators(baseDir);
    this->configDir = this->baseDir + "\\..\\" + toHostSeparators(configDir);
    this->configFile = this->configDir + "\\" + configFile;
  } else {
    // A failed lookup is logged but does not fail construction; the empty path stays, and a check
    // reports the file as not found by its topFileName.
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
  // A call still running on another thread finishes before its sources go. Clang does not look
  // into destructors: this lock is the one clearSources requires, though nothing checks it here.
  const std::lock_guard<RecursiveMutex> lock(callMutex);
  clearSources();
}

std::string TraceSourceConfigApi::getApiName() {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::getApiName", [&] { return name; },
      [] { return std::string(); });
}

// The pointer is kept but not owned. It reaches sources as initialize builds them, so it has to be
// set before that; sources already built are not handed a new one.
void TraceSourceConfigApi::setZephalonApi(qel::ZephalonApi* api) {
  const CallScope scope(*this);
  zephalonApi = api;
}

void TraceSourceConfigApi::enter() noexcept { presences.fetch_add(1, std::memory_order_relaxed); }

// fetch_sub returns the count before the decrement, so 1 means this was the last presence. The
// object may be gone on return, so the caller must not touch it afterwards.
void TraceSourceConfigApi::leave() noexcept {
  // The last presence sees every request for deletion made before it left: each was stored
  // before its own presence ended, and the count orders the ends.
  if (presences.fetch_sub(1, std::memory_order_acq_rel) == 1 && deletePending.load()) delete this;
}

bool TraceSourceConfigApi::initialize() { return initialize(configFile); }

bool TraceSourceConfigApi::check(std::string& report) {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::check",
      [&]() PMC_CFG_API_REQUIRES(callMutex) { return checkFiles(nullptr, report); },
      [] { return false; });
}

bool TraceSourceConfigApi::check(const std::vector<std::pair<std::string, std::string>>& texts,
                                 std::string& report) {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::check",
      [&]() PMC_CFG_API_REQUIRES(callMutex) { return checkFiles(&texts, report); },
      [] { return false; });
}

// Null `texts` means the files are read from disk; otherwise the given texts stand in for the
// files they name. The result is false only for errors, so a report that holds just warnings still
// comes with true.
bool TraceSourceConfigApi::checkFiles(const std::vector<std::pair<std::string, std::string>>* texts,
                                      std::string& report) {
  config::CheckedFiles files;
  files.texts = texts;
  files.topName = topFileName;
  files.topPath = configFile;
  files.byLookup = configDir.empty();
  files.configDir = configDir;
  files.hostApi = zephalonApi != nullptr;
  const CheckFindings findings = config::checkFiles(files);
  report = writeCheckReport(findings);
  return !config::hasErrors(findings);
}

bool TraceSourceConfigApi::initialize(const std::string& path) {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::initialize",
      [&]() PMC_CFG_API_REQUIRES(callMutex) {
        return !nestedCall() ? rebuild(path) : refuseNestedInitialization();
      },
      [&]() PMC_CFG_API_REQUIRES(callMutex) {
        // Whatever the rebuild had made goes: the object holds no sources, as after a failed
        // initialisation that read none.
        initialized = false;
        clearSources();
        return false;
      });
}

// The asking call counts as one itself, so 2 or more means an outer call is under way. The
// recursive callMutex does not hold back a second call on the same thread, such as one made by a
// notification sink during a restore.
bool TraceSourceConfigApi::nestedCall() const { return activeCalls > 1; }

// Leaves the sources and the initialized flag as they were, so the outer call carries on with a
// working object.
bool TraceSourceConfigApi::refuseNestedInitialization() {
  // The call in progress walks the sources that a rebuild would free.
  PMC_ERROR_LINE(
      dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initialize",
      "[" << apiName << "] Unable to initialize - another call on this object is in progress");
  return false;
}

// When a source fails, those read before it stay in the list while initialized stays false:
// requests are refused, yet a saved state still lists them.
bool TraceSourceConfigApi::rebuild(const std::string& path) {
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
  // The nodes belong to the parser's document, so the parser must outlive this call; rebuild holds
  // it until then.
  const pugi::xml_node root = parser->top_node();
  std::string path;  // one text for every source's path, which keeps its room
  // The sources that name one file read its register sets once.
  SharedRegisterSets sharedSets(root);
  bool allInitialized = true;
  for (pugi::xml_node_iterator child = root.begin(), end = root.end(); child != end; ++child) {
    if (std::strcmp(child->name(), "trace_source") != 0) continue;
    const std::string instanceName = qel::XmlParser::getAttribute(child, "instanceName");
    const std::string configPath = qel::XmlParser::getAttribute(child, "configPath");
    // The type shows in the debug line alone, which reads it when it is written.
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                   "Trace Source: " << qel::XmlParser::getAttribute(child, "type"));
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                   "\t\tinstance_name: " << instanceName);

    if (configDir.empty()) {
      path = locateCollateralFile(configPath);
      if (path.empty()) {
        // The loop does not stop here: this text is handed to the source as its path, and the
        // source's own initialize decides the outcome.
        path = "ERROR - Collateral Manager didn't find file: " + configPath;
        PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                       "[" << apiName << "] File not found: " << configPath);
      }
    } else {
      path.assign(configDir).append(1, '\\').append(configPath);
    }
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                   "\t\tconfig_path: " << path);

    auto source = std::make_unique<TraceSource>();
    sharedSets.nextFile(path);
    // Sharing is set up before initialize, which is where the source reads its file, and is left
    // off for a file that a single source names.
    source->shareRegisterSets(sharedSets.namedMoreThanOnce(configPath) ? &sharedSets : nullptr);
    const bool sourceInitialized = source->initialize(instanceName, path, zephalonApi);
    // sharedSets is local to this function while the source lives on, so the source has to let go
    // of it here, whether or not it initialised.
    source->shareRegisterSets(nullptr);
    if (!sourceInitialized) {
      PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::initializeSources",
                     "TraceSource::initialize(...) failed!");
      allInitialized = false;
      break;
    }
    sources.push_back(source.get());  // if push_back fails, the unique_ptr still frees the source
    source.release();
    // Taken from the source and not from instanceName, because restore matches saved elements by
    // the source's own name().
    sourceNames.push_back(sources.back()->name());
  }
  // Runs after a failure too, so that firstOfName has an entry for every source kept; restore
  // reads it by position.
  indexSources();
  return allInitialized;
}

// Expects both containers empty, as clearSources leaves them. Names a, b, a give the index a to 0
// and b to 1, and firstOfName true, true, false: requests for a reach the first, and restore stops
// matching by position at the third.
void TraceSourceConfigApi::indexSources() {
  sourceIndex.reserve(sourceNames.size());
  firstOfName.reserve(sourceNames.size());
  for (std::size_t position = 0; position < sourceNames.size(); ++position) {
    // A later source of a name leaves the index as it was.
    const bool first =
        sourceIndex.emplace(sourceNames[position], static_cast<int>(position)).second;
    firstOfName.push_back(first);
  }
}

// Returns -1 for an unknown name, which routeRequest turns into its "IP not found" answer.
int TraceSourceConfigApi::index(const std::string& sourceName) {
  const auto found = sourceIndex.find(sourceName);
  return found != sourceIndex.end() ? found->second : -1;
}

void TraceSourceConfigApi::print() {
  // A "dbg-print" request arrives here with callMutex already held, which works because the mutex
  // is recursive.
  const CallScope scope(*this);
  for (ITraceSource* source : sources) source->print();
}

qel::Configuration TraceSourceConfigApi::getConfig(int kind) {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::getConfig",
      [&]() PMC_CFG_API_REQUIRES(callMutex) {
        qel::Configuration all("All IP configuration");
        for (ITraceSource* source : sources) all.addConfiguration(source->getConfig(kind));
        return all;
      },
      [] { return qel::Configuration("All IP configuration"); });
}

// The list owns its sources through plain pointers, so they are deleted before it is emptied. The
// caller holds callMutex, which keeps other threads from meeting the dangling pointers in between.
void TraceSourceConfigApi::clearSources() {
  for (ITraceSource* source : sources) delete source;
  sources.clear();
  sourceNames.clear();
  sourceIndex.clear();
  firstOfName.clear();
}
}  // namespace pmc_cfg_api
