// Construction and initialisation of the PMC trace source.
#include "pmc/trace_source.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "host/xml_parser.h"
#include "host/zephalon_api.h"
#include "pmc/python_text.h"
#include "pmc/source_rules.h"
#include "util/host_path.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
const std::string pmcDefaultName = "pmc";

namespace {
// The name of both script tasks.
const std::string scriptTaskName = "PMC Script Config";

const std::string defaultHaltCapWarnMsg =
    "CPU Probe Mode does not seem to be available on the platform.\n"
    "Configuration of PCH power management will be skipped.\n"
    "Possible reason: The Privacy MSR is not set in KX FW (BIOS)\n"
    "Possible solutions:\n"
    " * Set the Privacy MSR in the BIOS setup OR\n"
    " * Unlock the platform OR\n"
    " * Manually configure PCH power management by setting bit 27 of offset 3Ch in the PM MMIO "
    "BAR.";

const std::string defaultHaltCapWarnMsgNoCpu =
    "CPU Probe Mode does not seem to be available on the platform.\n"
    "Configuration of PCH power management will be skipped.\n"
    "Possible reason: No CPUs were detected in the tap chain (merge port not implemented?)\n"
    "Possible solutions:\n"
    " * Check the merged port implementation OR\n"
    " * Manually configure PCH power management by setting bit 27 of offset 3Ch in the PM MMIO "
    "BAR.";
}  // namespace

TraceSource::TraceSource()
    : enabled(0),
      hasScript(false),
      enableScriptTask(scriptTaskName, std::string()),
      disableScriptTask(scriptTaskName, std::string()),
      configurabilityMsg("UNINITIALIZED") {
  srcName = pmcDefaultName;
}

TraceSource::~TraceSource() = default;

const std::string& TraceSource::haltCapWarning(bool noCpu) const {
  const std::optional<std::string>& text =
      noCpu ? settings.haltCapWarnMsgNoCpu : settings.haltCapWarnMsg;
  if (text) return *text;
  return noCpu ? defaultHaltCapWarnMsgNoCpu : defaultHaltCapWarnMsg;
}

bool TraceSource::initialize(const std::string& instanceName, const std::string& configPath,
                             qel::ZephalonApi* api) {
  srcName = instanceName.empty() ? pmcDefaultName : instanceName;
  isInitialized = false;
  if (api == nullptr) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initialize",
                   "[" << srcName << "] Unable to initialize - QEL API is invalid/null");
    return false;
  }
  zephalonApi = api;
  targetConfig = api->targetConfig;

  const std::string path = toHostSeparators(configPath);  // the host's paths separate with '\\'
  auto parser = std::make_unique<qel::XmlParser>();
  if (!parser->Open(path)) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initialize",
                   "[" << srcName << "] Unable to initialize - couldn't open/parse input file: "
                       << configPath);
    return false;
  }
  isInitialized = initialize(parser.get());
  if (!isInitialized) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initialize",
                   "[" << srcName << "] Unable to initialize - error during input file processing");
  }
  return isInitialized;
}

bool TraceSource::initialize(qel::XmlParser* parser) {
  if (!initRegisters(parser)) return false;
  if (setRegisters == nullptr) {
    hasScript = initPythonScript(parser);
    if (!hasScript) return false;
  }
  initConfig(parser);
  PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initialize",
                 "Successfully initialized " << srcName);
  return true;
}

bool TraceSource::initPythonScript(qel::XmlParser* parser) {
  ScriptAttributes script;
  bool found = false;
  const pugi::xml_node top = parser->top_node();
  for (pugi::xml_node_iterator child = top.begin(); child != top.end() && !found; ++child) {
    if (std::strcmp(child->name(), "script") != 0) continue;
    script.name = qel::XmlParser::getAttribute(child, "name");
    script.enableFunction = qel::XmlParser::getAttribute(child, "enable_func");
    script.disableFunction = qel::XmlParser::getAttribute(child, "disable_func");
    found = isComplete(script);
  }
  if (!found) {
    PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                   "Did not find script info in XML");
    return false;
  }
  LocatedScript located;
  const auto refuse = [&](const ScriptProblem& problem) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript", problem.logLine);
    return false;
  };
  if (const std::optional<ScriptProblem> missing = locateScript(script, located)) {
    return refuse(*missing);
  }
  PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                 "Script directory: " << located.directory);
  PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                 "Module: " << located.module);
  const std::vector<ScriptProblem> problems = scriptNameProblems(script, &located, true);
  if (!problems.empty()) return refuse(problems.front());

  const std::string preamble =
      "import sys\n"
      "sys.path.append(" +
      pythonStringLiteral(located.directoryText) +
      ")\n"
      "if 'pmc' in sys.modules:\n"
      "   reload(pmc)\n"
      "else:\n"
      "   import " +
      located.moduleText + " as pmc\n";
  enableScriptTask.description("Enable PMC Trace");
  enableScriptTask.attrs("type", "python");
  enableScriptTask.setMessage(preamble + "pmc." + script.enableFunction + "()\n");
  disableScriptTask.description("Disable PMC Trace");
  disableScriptTask.attrs("type", "python");
  disableScriptTask.setMessage(preamble + "pmc." + script.disableFunction + "()\n");
  return true;
}

void TraceSource::initConfig(qel::XmlParser* parser) {
  const pugi::xml_node top = parser->top_node();
  for (pugi::xml_node_iterator child = top.begin(), end = top.end(); child != end; ++child) {
    if (std::strcmp(child->name(), "config") != 0) continue;
    const SourceSetting* setting = findSourceSetting(qel::XmlParser::getAttribute(child, "name"));
    if (setting != nullptr)
      applySetting(*setting, qel::XmlParser::getAttribute(child, "value"), settings);
  }
}
}  // namespace pmc_cfg_api
