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

CheckProblem toCheckProblem(const Diagnostic& diagnostic) {
  CheckProblem problem;
  problem.error = isError(diagnostic.kind);
  problem.file = diagnostic.file;
  problem.line = diagnostic.line;
  problem.column = diagnostic.line != 0 ? diagnostic.column : 0;
  problem.text = diagnostic.text;
  problem.lookup = diagnostic.lookup;
  problem.suggestion = diagnostic.suggestion;
  problem.stops = diagnostic.stops;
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
