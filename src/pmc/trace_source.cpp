// Construction and initialisation of the PMC trace source.
#include "pmc/trace_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include "host/xml_parser.h"
#include "host/zephalon_api.h"
#include "pmc/python_text.h"
#include "util/collateral_lookup.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
const std::string pmcDefaultName = "pmc";

namespace {
const char* const defaultHaltCapWarnMsg =
    "CPU Probe Mode does not seem to be available on the platform.\n"
    "Configuration of PCH power management will be skipped.\n"
    "Possible reason: The Privacy MSR is not set in KX FW (BIOS)\n"
    "Possible solutions:\n"
    " * Set the Privacy MSR in the BIOS setup OR\n"
    " * Unlock the platform OR\n"
    " * Manually configure PCH power management by setting bit 27 of offset 3Ch in the PM MMIO "
    "BAR.";

const char* const defaultHaltCapWarnMsgNoCpu =
    "CPU Probe Mode does not seem to be available on the platform.\n"
    "Configuration of PCH power management will be skipped.\n"
    "Possible reason: No CPUs were detected in the tap chain (merge port not implemented?)\n"
    "Possible solutions:\n"
    " * Check the merged port implementation OR\n"
    " * Manually configure PCH power management by setting bit 27 of offset 3Ch in the PM MMIO "
    "BAR.";

// Splits `path` by the standard path rules ('\' and '/' both separate on Windows, a drive prefix
// stays with the directory) into its parent directory and the stem of its file name, both cut
// from `path` itself so that every byte stays as it was. The path library on Windows decodes
// narrow text and does not always encode it back to the same bytes (mingw's gives UTF-8), so it
// only sees a copy in which every non-ASCII byte is an 'x': the same shape, one character for one.
void splitScriptPath(const std::string& path, std::string& directory, std::string& stem) {
  std::string shape = path;
  for (char& c : shape) {
    if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
  }
  const std::filesystem::path parts(shape);
  const std::size_t directoryLength = parts.parent_path().string().size();
  const std::size_t fileNameLength = parts.filename().string().size();
  const std::size_t stemLength = parts.stem().string().size();
  directory = path.substr(0, directoryLength);
  stem = path.substr(path.size() - fileNameLength, stemLength);
}
}  // namespace

TraceSource::TraceSource()
    : enabled(0),
      checkHaltCap(false),
      hasScript(false),
      enableScriptTask("PMC Script Config", ""),
      disableScriptTask("PMC Script Config", ""),
      haltCapWarnMsg(defaultHaltCapWarnMsg),
      haltCapWarnMsgNoCpu(defaultHaltCapWarnMsgNoCpu),
      configurabilityMsg("UNINITIALIZED") {
  srcName = pmcDefaultName;
}

TraceSource::~TraceSource() = default;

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

  std::string path = configPath;
  std::replace(path.begin(), path.end(), '/', '\\');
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
  std::string scriptName;
  std::string enableFunction;
  std::string disableFunction;
  bool found = false;
  const pugi::xml_node top = parser->top_node();
  for (pugi::xml_node_iterator child = top.begin(); child != top.end() && !found; ++child) {
    if (std::string(child->name()) != "script") continue;
    scriptName = qel::XmlParser::getAttribute(child, "name");
    enableFunction = qel::XmlParser::getAttribute(child, "enable_func");
    disableFunction = qel::XmlParser::getAttribute(child, "disable_func");
    found = !scriptName.empty() && !enableFunction.empty() && !disableFunction.empty();
  }
  if (!found) {
    PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                   "Did not find script info in XML");
    return false;
  }

  const std::string scriptPath = locateCollateralFile(scriptName);
  std::error_code error;
  // A path that cannot be examined counts as absent, like one that does not exist.
  const bool exists = !scriptPath.empty() && std::filesystem::exists(scriptPath, error) && !error;
  if (!exists) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                   "Script does not exist: " << scriptName);
    return false;
  }

  std::string directory;
  std::string module;
  splitScriptPath(scriptPath, directory, module);
  PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                 "Script directory: " << directory);
  PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript", "Module: " << module);
  // The names become code in the script, so each must be one identifier and nothing more. The
  // module is checked as the text Python will look for, which on Windows is decoded from the path.
  std::string moduleText;
  if (!pythonPathText(module, moduleText) || !isPythonIdentifier(moduleText)) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                   "Script name is not an importable Python module: " << scriptName);
    return false;
  }
  for (const std::string* function : {&enableFunction, &disableFunction}) {
    if (!isPythonIdentifier(*function)) {
      PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                     "Script function is not a Python identifier: " << *function);
      return false;
    }
  }
  std::string directoryText;
  if (!pythonPathText(directory, directoryText)) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                   "Script directory is not text of the ANSI code page: " << directory);
    return false;
  }

  const std::string preamble =
      "import sys\n"
      "sys.path.append(" +
      pythonStringLiteral(directoryText) +
      ")\n"
      "if 'pmc' in sys.modules:\n"
      "   reload(pmc)\n"
      "else:\n"
      "   import " +
      moduleText + " as pmc\n";
  enableScriptTask.description("Enable PMC Trace");
  enableScriptTask.attrs("type", "python");
  enableScriptTask.setMessage(preamble + "pmc." + enableFunction + "()\n");
  disableScriptTask.description("Disable PMC Trace");
  disableScriptTask.attrs("type", "python");
  disableScriptTask.setMessage(preamble + "pmc." + disableFunction + "()\n");
  return true;
}

void TraceSource::initConfig(qel::XmlParser* parser) {
  const pugi::xml_node top = parser->top_node();
  for (pugi::xml_node_iterator child = top.begin(); child != top.end(); ++child) {
    if (std::string(child->name()) != "config") continue;
    const std::string settingName = qel::XmlParser::getAttribute(child, "name");
    if (settingName == "halt_cap_warn_msg") {
      haltCapWarnMsg = qel::XmlParser::getAttribute(child, "value");
    } else if (settingName == "halt_cap_warn_msg_no_cpu") {
      haltCapWarnMsgNoCpu = qel::XmlParser::getAttribute(child, "value");
    } else if (settingName == "check_halt_cap") {
      std::string value = qel::XmlParser::getAttribute(child, "value");
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (value == "true") checkHaltCap = true;
      if (value == "false") checkHaltCap = false;
    }
  }
}
}  // namespace pmc_cfg_api
