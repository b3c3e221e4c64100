// Construction and initialisation of the PMC trace source.
#include "pmc/trace_source.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/xml_parser.h"
#include "host/zephalon_api.h"
#include "pmc/enable_fields.h"
#include "pmc/python_text.h"
#include "util/collateral_lookup.h"
#include "util/findings.h"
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

// Lists the registers of every set, as the source keeps them, in the findings.
void noteRegisters(Findings& findings, const std::vector<qel::RegSet>& sets,
                   const std::vector<qel::Register*>* setRegisters) {
  for (std::size_t i = 0; i < sets.size(); ++i) {
    for (qel::Register* reg : setRegisters[i]) {
      CheckedRegister entry{sets[i].name(), reg->name(), {}};
      for (const qel::RegField& field : reg->fields()) entry.fields.push_back(field.name());
      findings.addRegister(std::move(entry));
    }
  }
}

// Why no configuration can set `written`: `reason` (empty when one can) and what follows from it
// for the field. `reg` is the register a configuration finds for it (null when none), `inSet`
// whether it finds the register's set.
struct UnsetField {
  std::string reason;
  std::string consequence;
};

UnsetField unsetField(const EnableField& written, qel::Register* reg, bool inSet) {
  const std::string name = std::string("\"") + written.registerName + "\"";
  const std::string field = std::string("\"") + written.fieldName + "\"";
  if (reg == nullptr || !inSet) {
    return {"no register set holds register " + name, "no configuration sets its field " + field};
  }
  if (reg->getField(written.fieldName) == nullptr) {
    return {"register " + name + " has no field " + field, "no configuration sets it"};
  }
  return {};
}

// Reports the fields that no configuration can set: each as a warning, or, when none is set, as
// one error, for then the source's configurations write nothing that switches the trace.
void noteUnsetFields(Findings& findings, const pugi::xml_node& top,
                     const std::vector<UnsetField>& fields) {
  std::string reasons;
  std::size_t count = 0;
  for (const UnsetField& field : fields) {
    if (field.reason.empty()) continue;
    ++count;
    reasons += (reasons.empty() ? "" : "; ") + field.reason;
  }
  if (count == 0) return;
  if (count == fields.size()) {
    findings.error(
        top, "the source produces nothing, since no configuration sets a PMC field: " + reasons);
    return;
  }
  for (const UnsetField& field : fields) {
    if (!field.reason.empty()) findings.warning(top, field.reason + ", so " + field.consequence);
  }
}

// Whether `text` is `word` but for the case of its letters: each byte of `text` turned to lower
// case as the C locale does it is the byte of `word`, which must be in lower case. Whatever locale
// the host has set, only the ASCII capitals change.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
  }
  return true;
}

// Why a script element is skipped: the attributes of the three it needs that are empty or missing.
std::string skippedScriptText(const std::string& scriptName, const std::string& enableFunction,
                              const std::string& disableFunction) {
  std::string missing;
  const std::pair<const char*, const std::string*> attributes[] = {
      {"name", &scriptName}, {"enable_func", &enableFunction}, {"disable_func", &disableFunction}};
  for (const auto& [attribute, value] : attributes) {
    if (!value->empty()) continue;
    missing += (missing.empty() ? "\"" : ", \"") + std::string(attribute) + "\"";
  }
  return "script element is skipped: it needs a non-empty " + missing;
}
}  // namespace

TraceSource::TraceSource()
    : enabled(0),
      checkHaltCap(false),
      hasScript(false),
      enableScriptTask(scriptTaskName, std::string()),
      disableScriptTask(scriptTaskName, std::string()),
      configurabilityMsg("UNINITIALIZED") {
  srcName = pmcDefaultName;
}

TraceSource::~TraceSource() = default;

const std::string& TraceSource::haltCapWarning(bool noCpu) const {
  const std::optional<std::string>& text = noCpu ? haltCapWarnMsgNoCpu : haltCapWarnMsg;
  if (text) return *text;
  return noCpu ? defaultHaltCapWarnMsgNoCpu : defaultHaltCapWarnMsg;
}

bool TraceSource::initialize(const std::string& instanceName, const std::string& configPath,
                             qel::ZephalonApi* api) {
  srcName = instanceName.empty() ? pmcDefaultName : instanceName;
  isInitialized = false;
  Findings* const findings = Findings::active();
  if (findings != nullptr) findings->nameSource(srcName);
  if (api == nullptr) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initialize",
                   "[" << srcName << "] Unable to initialize - QEL API is invalid/null");
    if (findings != nullptr) {
      findings->sourceError(
          "no host API object was handed over (setupSourceConfigApiDependency), so the source "
          "cannot initialise");
    }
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
    if (findings != nullptr) findings->fileNotOpened(path);
    return false;
  }
  if (findings != nullptr) findings->documentOpened(parser->top_node(), path);
  isInitialized = initialize(parser.get());
  if (!isInitialized) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initialize",
                   "[" << srcName << "] Unable to initialize - error during input file processing");
  }
  if (findings != nullptr && isInitialized) {
    // What the source became, and what in its file nothing read. Only after a success: a
    // failure stops the reading, and what it did not reach would read as ignored.
    const pugi::xml_node top = parser->top_node();
    if (setRegisters != nullptr) {
      findings->setMode("register");
      noteRegisters(*findings, regSets, setRegisters);
      std::vector<UnsetField> fields;
      for (const EnableField& written : enableFields) {
        fields.push_back(unsetField(written, getRegister(written.registerName, -1),
                                    getRegSet(written.registerName) != nullptr));
      }
      noteUnsetFields(*findings, top, fields);
    }
    findings->reportUnread(top, true, "register_set");
  }
  return isInitialized;
}

bool TraceSource::initialize(qel::XmlParser* parser) {
  if (!initRegisters(parser)) return false;
  if (setRegisters == nullptr) {
    hasScript = initPythonScript(parser);
    if (!hasScript) return false;
  } else if (Findings* findings = Findings::active()) {
    for (const pugi::xml_node& script : parser->top_node().children("script")) {
      findings->warning(script,
                        "script element is ignored: the file declares register sets, so the "
                        "source is in register mode");
      findings->markReported(script);
    }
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
  Findings* const findings = Findings::active();
  pugi::xml_node used;
  const pugi::xml_node top = parser->top_node();
  pugi::xml_node_iterator child = top.begin();
  for (; child != top.end() && !found; ++child) {
    if (std::strcmp(child->name(), "script") != 0) continue;
    scriptName = readAttribute(*child, "name");
    enableFunction = readAttribute(*child, "enable_func");
    disableFunction = readAttribute(*child, "disable_func");
    found = !scriptName.empty() && !enableFunction.empty() && !disableFunction.empty();
    if (found) {
      used = *child;
    } else if (findings != nullptr) {
      findings->warning(*child, skippedScriptText(scriptName, enableFunction, disableFunction));
    }
  }
  if (!found) {
    PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                   "Did not find script info in XML");
    if (findings != nullptr) {
      findings->error(top,
                      "no register sets and no complete script element (one with \"name\", "
                      "\"enable_func\" and \"disable_func\"), so the source has nothing "
                      "to configure");
    }
    return false;
  }
  if (findings != nullptr) {
    findings->setMode("script");
    for (; child != top.end(); ++child) {
      if (std::strcmp(child->name(), "script") != 0) continue;
      findings->warning(*child, "script element is ignored: the one on line " +
                                    std::to_string(findings->lineOf(used)) + " is used");
      findings->markReported(*child);
    }
  }

  const std::string scriptPath = locateCollateralFile(scriptName);
  std::error_code error;
  // A path that cannot be examined counts as absent, like one that does not exist.
  const bool exists = !scriptPath.empty() && std::filesystem::exists(scriptPath, error) && !error;
  if (!exists) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                   "Script does not exist: " << scriptName);
    if (findings != nullptr) {
      findings->error(used, "script \"" + scriptName + "\" not found", scriptName);
    }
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
  // Python reads each name as NFKC makes it, and looks in the script's folder after every other,
  // so a name that NFKC changes, or that names a module found before that folder, runs other
  // code than the script's.
  const auto refuse = [&](const std::string& line, const std::string& finding) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript", line);
    if (findings != nullptr) findings->error(used, finding);
    return false;
  };
  std::string moduleText;
  if (!pythonPathText(module, moduleText) || !isPythonIdentifier(moduleText)) {
    return refuse("Script name is not an importable Python module: " + scriptName,
                  "script \"" + scriptName + "\" is not an importable Python module: \"" + module +
                      "\" is not a Python identifier");
  }
  const std::string importProblem = pythonImportProblem(moduleText);
  if (!importProblem.empty()) {
    return refuse(
        "Script name is not an importable Python module: " + scriptName + ": " + importProblem,
        "script \"" + scriptName + "\" is not an importable Python module: " + importProblem);
  }
  const std::pair<const char*, const std::string*> functions[] = {
      {"enable_func", &enableFunction}, {"disable_func", &disableFunction}};
  for (const auto& [attribute, function] : functions) {
    if (!isPythonIdentifier(*function)) {
      return refuse("Script function is not a Python identifier: " + *function,
                    std::string(attribute) + " \"" + *function + "\" is not a Python identifier");
    }
    const std::string readingProblem = pythonReadingProblem(*function);
    if (!readingProblem.empty()) {
      return refuse(
          "Script function is not the name Python calls: " + *function + ": " + readingProblem,
          std::string(attribute) + " \"" + *function +
              "\" is not the name Python calls: " + readingProblem);
    }
  }
  std::string directoryText;
  if (!pythonPathText(directory, directoryText)) {
    PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::initPythonScript",
                   "Script directory is not text of the ANSI code page: " << directory);
    if (findings != nullptr) {
      findings->error(used, "the directory of script \"" + scriptName + "\", " + directory +
                                ", is not text of the ANSI code page");
    }
    return false;
  }
  if (findings != nullptr) findings->setScript(scriptPath);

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
  for (pugi::xml_node_iterator child = top.begin(), end = top.end(); child != end; ++child) {
    if (std::strcmp(child->name(), "config") != 0) continue;
    const std::string settingName = readAttribute(*child, "name");
    // Compared as views, whose lengths are known, so that most names differ at the length.
    const std::string_view setting = settingName;
    if (setting == std::string_view("halt_cap_warn_msg")) {
      haltCapWarnMsg = readAttribute(*child, "value");
    } else if (setting == std::string_view("halt_cap_warn_msg_no_cpu")) {
      haltCapWarnMsgNoCpu = readAttribute(*child, "value");
    } else if (setting == std::string_view("check_halt_cap")) {
      const std::string written = readAttribute(*child, "value");
      if (equalsIgnoringCase(written, "true")) {
        checkHaltCap = true;
      } else if (equalsIgnoringCase(written, "false")) {
        checkHaltCap = false;
      } else if (Findings* findings = Findings::active()) {
        findings->warning(*child, "config \"check_halt_cap\": value \"" + written +
                                      "\" is neither \"true\" nor \"false\", so it is ignored");
      }
    } else if (Findings* findings = Findings::active()) {
      findings->warning(*child, settingName.empty()
                                    ? std::string("config element without a \"name\" is ignored")
                                    : "config \"" + settingName +
                                          "\" is not a setting of this source, so it is ignored");
      findings->markReported(*child);
    }
  }
}
}  // namespace pmc_cfg_api
