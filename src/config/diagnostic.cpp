#include "config/diagnostic.h"

namespace pmc_cfg_api::config {
bool isError(DiagnosticKind kind) { return ruleOf(kind).level == RuleLevel::error; }

const char* ruleCode(DiagnosticKind kind) { return ruleOf(kind).code; }

CheckProblem toCheckProblem(const Diagnostic& diagnostic) {
  CheckProblem problem;
  problem.level = ruleOf(diagnostic.kind).level;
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
  problem.elementPath = diagnostic.elementPath;
  // A new name for a file that is not found names another file that exists.
  problem.unsafeFix = !problem.fix.empty() && (diagnostic.kind == DiagnosticKind::fileNotFound ||
                                               diagnostic.kind == DiagnosticKind::scriptNotFound);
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
