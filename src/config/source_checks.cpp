#include "config/source_checks.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "config/format.h"
#include "config/register_model.h"
#include "config/script_scan.h"
#include "config/similar_files.h"
#include "config/suggestion.h"
#include "pmc/enable_fields.h"
#include "pmc/settings.h"
#include "source/register_rules.h"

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

// Decides on the script; answers the element of the script that is found and usable, or null.
const ScriptEntry* checkScript(const SourceFile& source, FileDiagnostics& diagnostics,
                               SourceVerdict& verdict) {
  const ScriptEntry* const used = chooseScript(source, diagnostics);
  if (used == nullptr) {
    verdict.fails = true;
    verdict.stop = diagnostics.add(
        DiagnosticKind::nothingToConfigure, source.at,
        "no register sets and no complete script element (one with \"name\", \"enable_func\" "
        "and \"disable_func\"), so the source has nothing to configure");
    return nullptr;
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
  return verdict.script.empty() ? nullptr : used;
}

// Why no configuration can set `field`: empty when one can. A register that the source writes
// but whose set is never handed to the target is said so, with its set, in `unhanded`.
std::string unsetReason(const EnableField& field, const SourceFile& source,
                        const ModelSet*& unhanded) {
  const std::string reg = std::string("\"") + field.registerName + "\"";
  const RegisterSets& sets = source.registerSets;
  for (const ModelRegister& entry : sets.modelRegisters) {
    if (entry.name != field.registerName) continue;  // the source's lookup takes the first
    const ModelField* written = nullptr;
    for (const ModelField& candidate : entry.fields) {
      if (candidate.name == field.fieldName) {
        written = &candidate;
        break;
      }
    }
    if (written == nullptr) return "register " + reg + " has no field \"" + field.fieldName + "\"";
    const ModelSet& set = sets.model[entry.set];
    if (isHandedOver(set.valid)) return "";
    unhanded = &set;
    return "register set \"" + set.name + "\", which holds register " + reg +
           ", is never handed to the target (valid=\"0\")";
  }
  return "no register set holds register " + reg;
}

// Notes an enable field wider than one bit: the source writes it 1 and 0, clearing its others.
void checkWrittenWidth(const EnableField& field, const SourceFile& source,
                       FileDiagnostics& diagnostics) {
  for (const ModelRegister& entry : source.registerSets.modelRegisters) {
    if (entry.name != field.registerName) continue;
    for (const ModelField& written : entry.fields) {
      if (written.name != field.fieldName) continue;
      if (written.width > 1) {
        diagnostics.add(DiagnosticKind::enableFieldWide, written.at,
                        "field \"" + written.name + "\" " + bitRange(written.lsb, written.width) +
                            " of register \"" + entry.name +
                            "\" is wider than one bit, but the source writes it 1 and 0: bits " +
                            bitRange(written.lsb + 1, written.width - 1) +
                            " are cleared by every write");
      }
      return;
    }
    return;
  }
}

// Reports the enable fields that no configuration can set: each as a warning, or, when none is
// set, as one error, for then the source's configurations write nothing that switches the trace.
void checkEnableFields(const SourceFile& source, FileDiagnostics& diagnostics) {
  struct Unset {
    std::string reason;
    std::string consequence;
    Range at;
  };
  std::vector<Unset> unset;
  for (const EnableField& field : enableFields) {
    checkWrittenWidth(field, source, diagnostics);
    const ModelSet* unhanded = nullptr;
    const std::string reason = unsetReason(field, source, unhanded);
    if (reason.empty()) continue;
    const bool noRegister = reason.rfind("no register set", 0) == 0;
    if (unhanded != nullptr) {
      unset.push_back({reason,
                       std::string("the source's write of its field \"") + field.fieldName +
                           "\" never reaches the target",
                       unhanded->validAt});
      continue;
    }
    unset.push_back(
        {reason,
         noRegister ? std::string("no configuration sets its field \"") + field.fieldName + "\""
                    : std::string("no configuration sets it"),
         source.at});
  }
  if (unset.empty()) return;
  if (unset.size() == std::size(enableFields)) {
    std::string reasons;
    for (const Unset& entry : unset) reasons += (reasons.empty() ? "" : "; ") + entry.reason;
    diagnostics.add(
        DiagnosticKind::nothingProduced, source.at,
        "the source produces nothing, since no configuration sets a PMC field: " + reasons);
    return;
  }
  for (const Unset& entry : unset) {
    diagnostics.add(DiagnosticKind::fieldUnset, entry.at,
                    entry.reason + ", so " + entry.consequence);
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

SourceVerdict checkSource(const SourceFile& source, FileDiagnostics& diagnostics,
                          const OpenTexts* texts) {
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
    checkRegisterModel(source.registerSets, diagnostics);
  } else {
    const ScriptEntry* const used = checkScript(source, diagnostics, verdict);
    if (used != nullptr) {
      checkScriptText(verdict.script, texts != nullptr ? texts->find(verdict.script) : nullptr,
                      *used, diagnostics);
    }
  }
  checkSettings(source, diagnostics);
  return verdict;
}
}  // namespace pmc_cfg_api::config
