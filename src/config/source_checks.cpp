#include "config/source_checks.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "config/format.h"
#include "config/similar_files.h"
#include "config/suggestion.h"
#include "pmc/enable_fields.h"
#include "pmc/settings.h"

namespace pmc_cfg_api::config {
namespace {
// The folder of the file at `path`, as the file's own reports name it.
std::string folderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

Range rangeOf(const ScriptEntry& script, const char* attribute) {
  const std::string_view name = attribute;
  if (name == "enable_func") return script.enableAt;
  if (name == "disable_func") return script.disableAt;
  return script.nameAt;
}

// The script that is used, or null; reports those skipped before it and those after it.
const ScriptEntry* chooseScript(const SourceFile& source, FileDiagnostics& diagnostics) {
  const ScriptEntry* used = nullptr;
  for (const ScriptEntry& script : source.scripts) {
    if (used != nullptr) {
      diagnostics.add(DiagnosticKind::scriptIgnored, script.at,
                      "script element is ignored: the one on line " +
                          std::to_string(used->at.start.line) + " is used");
    } else if (isComplete(script.attributes)) {
      used = &script;
    } else {
      diagnostics.add(DiagnosticKind::scriptSkipped, script.at,
                      skippedScriptText(script.attributes));
    }
  }
  return used;
}

void checkScript(const SourceFile& source, FileDiagnostics& diagnostics, SourceVerdict& verdict) {
  const ScriptEntry* const used = chooseScript(source, diagnostics);
  if (used == nullptr) {
    verdict.fails = true;
    verdict.stop = diagnostics.add(
        DiagnosticKind::nothingToConfigure, source.at,
        "no register sets and no complete script element (one with \"name\", \"enable_func\" "
        "and \"disable_func\"), so the source has nothing to configure");
    return;
  }
  verdict.mode = "script";
  LocatedScript located;
  const std::optional<ScriptProblem> missing = locateScript(used->attributes, located);
  if (missing) {
    const std::string& name = used->attributes.name;
    verdict.fails = true;
    verdict.stop = diagnostics.add(DiagnosticKind::scriptNotFound, used->nameAt, missing->text,
                                   similarFiles(folderOf(diagnostics.path()), name), name);
    if (verdict.stop >= 0) diagnostics.entry(verdict.stop).lookup = name;
  }
  const std::vector<ScriptProblem> problems =
      scriptNameProblems(used->attributes, missing ? nullptr : &located, false);
  for (const ScriptProblem& problem : problems) {
    const int place = diagnostics.add(DiagnosticKind::scriptNameInvalid,
                                      rangeOf(*used, problem.attribute), problem.text);
    if (!verdict.fails) {
      verdict.fails = true;
      verdict.stop = place;
    }
  }
  if (!missing && problems.empty()) verdict.script = located.path;
}

// Why no configuration can set `field`: empty when one can.
std::string unsetReason(const EnableField& field, const SourceFile& source) {
  const std::string reg = std::string("\"") + field.registerName + "\"";
  for (const CheckedRegister& entry : source.registerSets.registers) {
    if (entry.name != field.registerName) continue;
    for (const std::string& name : entry.fields) {
      if (name == field.fieldName) return "";
    }
    return "register " + reg + " has no field \"" + field.fieldName + "\"";
  }
  return "no register set holds register " + reg;
}

// Reports the enable fields that no configuration can set: each as a warning, or, when none is
// set, as one error, for then the source's configurations write nothing that switches the trace.
void checkEnableFields(const SourceFile& source, FileDiagnostics& diagnostics) {
  std::vector<std::pair<std::string, std::string>> unset;  // reason, consequence
  for (const EnableField& field : enableFields) {
    const std::string reason = unsetReason(field, source);
    if (reason.empty()) continue;
    const bool noRegister = reason.rfind("no register set", 0) == 0;
    unset.emplace_back(reason, noRegister ? std::string("no configuration sets its field \"") +
                                                field.fieldName + "\""
                                          : std::string("no configuration sets it"));
  }
  if (unset.empty()) return;
  if (unset.size() == std::size(enableFields)) {
    std::string reasons;
    for (const auto& entry : unset) reasons += (reasons.empty() ? "" : "; ") + entry.first;
    diagnostics.add(
        DiagnosticKind::nothingProduced, source.at,
        "the source produces nothing, since no configuration sets a PMC field: " + reasons);
    return;
  }
  for (const auto& [reason, consequence] : unset) {
    diagnostics.add(DiagnosticKind::fieldUnset, source.at, reason + ", so " + consequence);
  }
}

void checkSetting(const SettingEntry& setting, FileDiagnostics& diagnostics) {
  const std::string quoted = "config \"" + setting.name + "\"";
  if (setting.name.empty()) {
    diagnostics.add(DiagnosticKind::settingUnknown, setting.at,
                    "config element without a \"name\" is ignored");
    return;
  }
  const SettingFormat* format = findSetting(setting.name);
  if (format == nullptr) {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < settingCount(); ++i) names.emplace_back(settings()[i].name);
    diagnostics.add(DiagnosticKind::settingUnknown, setting.nameAt,
                    quoted + " is not a setting of this source, so it is ignored",
                    closestNames(setting.name, names), setting.name);
    return;
  }
  const bool isBoolean = format->kind == SettingKind::boolean;
  if (!setting.hasValue) {
    diagnostics.add(DiagnosticKind::settingWithoutValue, setting.at,
                    quoted + " has no \"value\", so " +
                        (isBoolean ? "it is ignored" : "its text becomes empty"));
    return;
  }
  if (isBoolean && !readBooleanSetting(setting.value)) {
    diagnostics.add(DiagnosticKind::settingValueInvalid, setting.valueAt,
                    quoted + ": value \"" + setting.value +
                        "\" is neither \"true\" nor \"false\", so it is ignored",
                    closestNames(setting.value, format->choices), setting.value);
  }
}

void checkSettings(const SourceFile& source, FileDiagnostics& diagnostics) {
  std::map<std::string, std::size_t> lineOfName;
  for (const SettingEntry& setting : source.settings) {
    checkSetting(setting, diagnostics);
    if (findSetting(setting.name) == nullptr) continue;
    const auto [earlier, first] = lineOfName.emplace(setting.name, setting.at.start.line);
    if (!first) {
      diagnostics.add(DiagnosticKind::settingRepeated, setting.at,
                      "config \"" + setting.name +
                          "\" is given again: it overrides the one on line " +
                          std::to_string(earlier->second));
      earlier->second = setting.at.start.line;
    }
  }
}
}  // namespace

SourceVerdict checkSource(const SourceFile& source, FileDiagnostics& diagnostics) {
  SourceVerdict verdict;
  if (!source.topIsSource) return verdict;  // initialisation decides nothing further
  if (source.registerMode()) {
    verdict.mode = "register";
    for (const ScriptEntry& script : source.scripts) {
      diagnostics.add(DiagnosticKind::scriptIgnored, script.at,
                      "script element is ignored: the file declares register sets, so the source "
                      "is in register mode");
    }
    checkEnableFields(source, diagnostics);
  } else {
    checkScript(source, diagnostics, verdict);
  }
  checkSettings(source, diagnostics);
  return verdict;
}
}  // namespace pmc_cfg_api::config
