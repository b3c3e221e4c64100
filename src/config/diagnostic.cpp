#include "config/diagnostic.h"

namespace pmc_cfg_api::config {
bool isError(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::fileNotFound:
    case DiagnosticKind::fileNotReadable:
    case DiagnosticKind::xmlMalformed:
    case DiagnosticKind::configPathMissing:
    case DiagnosticKind::noHostApi:
    case DiagnosticKind::wrongTopElement:
    case DiagnosticKind::sourceNameWrong:
    case DiagnosticKind::nothingToConfigure:
    case DiagnosticKind::scriptNotFound:
    case DiagnosticKind::scriptNameInvalid:
    case DiagnosticKind::nothingProduced:
      return true;
    case DiagnosticKind::instanceNameTaken:
    case DiagnosticKind::entryLeftOut:
    case DiagnosticKind::scriptSkipped:
    case DiagnosticKind::scriptIgnored:
    case DiagnosticKind::settingUnknown:
    case DiagnosticKind::settingValueInvalid:
    case DiagnosticKind::settingWithoutValue:
    case DiagnosticKind::settingRepeated:
    case DiagnosticKind::fieldUnset:
    case DiagnosticKind::elementIgnored:
    case DiagnosticKind::attributeIgnored:
    case DiagnosticKind::textIgnored:
    case DiagnosticKind::nulInValue:
      return false;
  }
  return true;
}

const char* ruleCode(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::fileNotFound:
      return "PMC101";
    case DiagnosticKind::fileNotReadable:
      return "PMC102";
    case DiagnosticKind::xmlMalformed:
      return "PMC103";
    case DiagnosticKind::configPathMissing:
      return "PMC201";
    case DiagnosticKind::instanceNameTaken:
      return "PMC202";
    case DiagnosticKind::noHostApi:
      return "PMC203";
    case DiagnosticKind::wrongTopElement:
      return "PMC301";
    case DiagnosticKind::sourceNameWrong:
      return "PMC302";
    case DiagnosticKind::nothingToConfigure:
      return "PMC303";
    case DiagnosticKind::nothingProduced:
      return "PMC304";
    case DiagnosticKind::fieldUnset:
      return "PMC305";
    case DiagnosticKind::entryLeftOut:
      return "PMC401";
    case DiagnosticKind::scriptSkipped:
      return "PMC501";
    case DiagnosticKind::scriptIgnored:
      return "PMC502";
    case DiagnosticKind::scriptNotFound:
      return "PMC503";
    case DiagnosticKind::scriptNameInvalid:
      return "PMC504";
    case DiagnosticKind::settingUnknown:
      return "PMC601";
    case DiagnosticKind::settingValueInvalid:
      return "PMC602";
    case DiagnosticKind::settingWithoutValue:
      return "PMC603";
    case DiagnosticKind::settingRepeated:
      return "PMC604";
    case DiagnosticKind::elementIgnored:
      return "PMC701";
    case DiagnosticKind::attributeIgnored:
      return "PMC702";
    case DiagnosticKind::textIgnored:
      return "PMC703";
    case DiagnosticKind::nulInValue:
      return "PMC704";
  }
  return "PMC000";
}

CheckProblem toCheckProblem(const Diagnostic& diagnostic) {
  CheckProblem problem;
  problem.error = isError(diagnostic.kind);
  problem.file = diagnostic.file;
  problem.line = diagnostic.line;
  problem.column = diagnostic.line != 0 ? diagnostic.column : 0;
  problem.text = diagnostic.text;
  problem.rule = ruleCode(diagnostic.kind);
  problem.lookup = diagnostic.lookup;
  problem.suggestion = diagnostic.suggestion;
  problem.replaces = diagnostic.replaces;
  problem.stops = diagnostic.stops;
  problem.range = diagnostic.range;
  problem.fix = diagnostic.fix;
  return problem;
}

bool DiagnosticLog::keeps(const std::string& file, DiagnosticKind kind) const {
  const auto found = counts.find({file, kind});
  return found == counts.end() || found->second < limit;
}

bool DiagnosticLog::admit(const std::string& file, DiagnosticKind kind) {
  return ++counts[{file, kind}] <= limit;
}
}  // namespace pmc_cfg_api::config
