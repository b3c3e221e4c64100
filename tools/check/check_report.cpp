#include "tools/check/check_report.h"

#include <algorithm>
#include <utility>

#include "tools/check/check_rules.h"

namespace pmc_harness {
namespace {
std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& part : texts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Appends " (tried A, B)" from `candidates` to each of `problems` of a name that the lookup did
// not find.
void addCandidates(std::vector<CheckProblem>& problems,
                   const CheckReport::CandidateLister& candidates) {
  if (!candidates) return;
  for (CheckProblem& problem : problems) {
    if (problem.lookup.empty()) continue;
    const std::vector<std::string> tried = candidates(problem.lookup);
    if (!tried.empty()) problem.text += " (tried " + joined(tried) + ")";
  }
}

// Orders problems as they stand: those of other files (the top-level file's line of a source)
// first, then those of `file` by line, a problem of the whole file last.
void sortProblems(std::vector<CheckProblem>& problems, const std::string& file) {
  const auto key = [&](const CheckProblem& problem) {
    const bool own = problem.file == file;
    const std::size_t line = problem.line != 0 ? problem.line : static_cast<std::size_t>(-1);
    return std::make_pair(own ? 1 : 0, line);
  };
  std::stable_sort(problems.begin(), problems.end(),
                   [&](const CheckProblem& a, const CheckProblem& b) { return key(a) < key(b); });
}

std::size_t countLevel(const CheckReport& report, pmc_cfg_api::RuleLevel level) {
  std::size_t count = 0;
  const auto add = [&](const std::vector<CheckProblem>& problems) {
    for (const CheckProblem& problem : problems) {
      count += problem.level == level && isCounted(problem) ? 1 : 0;
    }
  };
  add(report.problems);
  for (const CheckedSource& source : report.sources) add(source.problems);
  return count;
}
}  // namespace

CheckReport CheckReport::fromPlugin(const std::string& pluginReport,
                                    const CandidateLister& candidates) {
  CheckReport report;
  if (!pmc_cfg_api::readCheckReport(pluginReport, report)) {
    return unavailable("the plug-in's check report is not a JSON object");
  }
  addCandidates(report.problems, candidates);
  for (CheckedSource& source : report.sources) addCandidates(source.problems, candidates);
  sortProblems(report.problems, report.file);
  for (CheckedSource& source : report.sources) sortProblems(source.problems, source.file);
  return report;
}

CheckReport CheckReport::unavailable(const std::string& reason) {
  CheckReport report;
  CheckProblem problem;
  problem.level = pmc_cfg_api::RuleLevel::error;
  problem.text = reason;
  problem.rule = checkUnavailableRule;
  report.problems.push_back(std::move(problem));
  return report;
}

bool CheckReport::fails() const {
  const auto failing = [&](const std::vector<CheckProblem>& problems) {
    return std::any_of(problems.begin(), problems.end(), [&](const CheckProblem& problem) {
      return isCounted(problem) && static_cast<int>(problem.level) <= static_cast<int>(failOn);
    });
  };
  return failing(problems) ||
         std::any_of(sources.begin(), sources.end(),
                     [&](const CheckedSource& source) { return failing(source.problems); });
}

std::size_t CheckReport::errors() const { return countLevel(*this, pmc_cfg_api::RuleLevel::error); }

std::size_t CheckReport::warnings() const {
  return countLevel(*this, pmc_cfg_api::RuleLevel::warning);
}

std::size_t CheckReport::notes() const { return countLevel(*this, pmc_cfg_api::RuleLevel::note); }

const CheckProblem* CheckReport::firstError() const {
  const auto firstOf = [](const std::vector<CheckProblem>& problems) -> const CheckProblem* {
    for (const CheckProblem& problem : problems) {
      if (problem.isError()) return &problem;
    }
    return nullptr;
  };
  if (const CheckProblem* problem = firstOf(problems)) return problem;
  for (const CheckedSource& source : sources) {
    if (const CheckProblem* problem = firstOf(source.problems)) return problem;
  }
  return nullptr;
}

const CheckProblem* CheckReport::stoppingError() const {
  const auto stopOf = [](const std::vector<CheckProblem>& problems) -> const CheckProblem* {
    for (const CheckProblem& problem : problems) {
      if (problem.isError() && problem.stops) return &problem;
    }
    return nullptr;
  };
  if (const CheckProblem* problem = stopOf(problems)) return problem;
  for (const CheckedSource& source : sources) {
    if (const CheckProblem* problem = stopOf(source.problems)) return problem;
  }
  return firstError();
}

std::string describeProblem(const CheckProblem& problem) {
  std::string text;
  if (!problem.file.empty()) {
    text = problem.file;
    if (problem.line != 0) text += ":" + std::to_string(problem.line);
    if (problem.line != 0 && problem.column != 0) text += ":" + std::to_string(problem.column);
    text += ": ";
  }
  return text + pmc_cfg_api::levelName(problem.level) + ": " + problem.text;
}
}  // namespace pmc_harness
