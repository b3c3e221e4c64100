#include "tools/render/github_log.h"

#include <vector>

namespace pmc_harness {
namespace {
std::string escaped(const std::string& text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (property && c == ':') {
      out += "%3A";
    } else if (property && c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

std::string command(const CheckProblem& problem, const PathPrinter& printedPath) {
  std::vector<std::string> properties;
  if (!problem.file.empty()) {
    properties.push_back("file=" + escapeWorkflowProperty(printedPath(problem.file)));
    if (problem.line != 0) {
      properties.push_back("line=" + std::to_string(problem.line));
      if (problem.column != 0) properties.push_back("col=" + std::to_string(problem.column));
    }
  }
  if (!problem.rule.empty()) properties.push_back("title=" + escapeWorkflowProperty(problem.rule));
  std::string line = problem.isError()                                  ? "::error"
                     : problem.level == pmc_cfg_api::RuleLevel::warning ? "::warning"
                                                                        : "::notice";
  for (std::size_t i = 0; i < properties.size(); ++i) line += (i == 0 ? " " : ",") + properties[i];
  return line + "::" + escapeWorkflowMessage(problem.text) + '\n';
}
}  // namespace

std::string escapeWorkflowMessage(const std::string& text) { return escaped(text, false); }

std::string escapeWorkflowProperty(const std::string& text) { return escaped(text, true); }

std::string githubLog(const CheckReport& report, const PathPrinter& printedPath) {
  std::string log;
  const auto add = [&](const std::vector<CheckProblem>& problems) {
    for (const CheckProblem& problem : problems) {
      if (isCounted(problem)) log += command(problem, printedPath);
    }
  };
  add(report.problems);
  for (const CheckedSource& source : report.sources) add(source.problems);
  return log;
}
}  // namespace pmc_harness
