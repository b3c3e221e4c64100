// Arbitrary project files and baselines, read as check reads them. The input's bytes up to its
// first NUL are the project file (pmc-check.toml), the rest the baseline; both are written to a
// folder of their own and loaded as a check of a top-level file there loads them.
//
// What must hold whatever the bytes:
//   - every problem of either file is of its own rules, in that file, at a line and column
//     within its text (or at none);
//   - loading twice gives the same policy;
//   - every rule setting names a rule of the table, every path pattern is one patterns may be,
//     and matching a pattern against paths of many folders ends;
//   - the baseline's entries, turned into the findings they stand for, recorded, written and
//     read again, give the recorded entries back, and that baseline leaves none of those
//     findings and reports no entry of it stale;
//   - levelling findings of every rule leaves an error an error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "report/rules.h"
#include "tools/check/baseline.h"
#include "tools/check/policy.h"
#include "tools/check/project_file.h"
#include "util/host_path.h"

namespace {
using pmc_cfg_api::CheckProblem;
using pmc_fuzz::require;

// Each finding an entry counts stands for at most this many findings here, so that a count of
// 2^63 stays a small report.
constexpr std::size_t largestCount = 3;

const pmc_test::TempDir& folder() {
  static const pmc_test::TempDir dir("pmc_fuzz_policy_");
  return dir;
}

std::string pathIn(const std::string& name) {
  return pmc_cfg_api::narrowOfPath(folder().path() / name);
}

// Whether `problem` lies in `text`: line 0 (no place), or a line of it and a column at most one
// past that line's bytes.
bool withinText(const CheckProblem& problem, std::string_view text) {
  if (problem.line == 0) return problem.column == 0;
  std::size_t start = 0;
  for (std::size_t line = 1; line < problem.line; ++line) {
    const std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) return false;
    start = newline + 1;
  }
  const std::size_t end = std::min(text.find('\n', start), text.size());
  return problem.column >= 1 && problem.column <= end - start + 1;
}

void requireProblemsWithin(const std::vector<CheckProblem>& problems, const std::string& path,
                           std::string_view text) {
  for (const CheckProblem& problem : problems) {
    require(problem.file == path, "a problem of a policy file is in that file");
    require(problem.rule == "PMC003" || problem.rule == "PMC004" || problem.rule == "PMC005",
            "a problem of a policy file is of the policy files' rules");
    require(withinText(problem, text), "a problem lies at a line and column within the file");
    // Placed by line and column alone: a range would need the byte offset.
    require(problem.range.start.line == 0, "a problem of a policy file carries no range");
  }
}

auto keyOf(const CheckProblem& problem) {
  return std::tie(problem.file, problem.line, problem.column, problem.rule, problem.level,
                  problem.text);
}

bool sameProblems(const std::vector<CheckProblem>& a, const std::vector<CheckProblem>& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const CheckProblem& x, const CheckProblem& y) { return keyOf(x) == keyOf(y); });
}

auto entryKey(const pmc_harness::BaselineEntry& entry) {
  return std::tie(entry.file, entry.rule, entry.element, entry.text, entry.count);
}

bool sameEntries(const std::vector<pmc_harness::BaselineEntry>& a,
                 const std::vector<pmc_harness::BaselineEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const pmc_harness::BaselineEntry& x, const pmc_harness::BaselineEntry& y) {
                      return entryKey(x) == entryKey(y);
                    });
}

bool samePolicy(const pmc_harness::CheckPolicy& a, const pmc_harness::CheckPolicy& b) {
  if (a.failOn != b.failOn || a.inlineSuppressions != b.inlineSuppressions ||
      a.project.has_value() != b.project.has_value() || a.baselinePath != b.baselinePath ||
      a.baseline.has_value() != b.baseline.has_value() || !sameProblems(a.problems, b.problems)) {
    return false;
  }
  if (a.baseline && !sameEntries(a.baseline->entries, b.baseline->entries)) return false;
  if (!a.project) return true;
  const auto sameSettings = [](const std::vector<pmc_harness::RuleSetting>& x,
                               const std::vector<pmc_harness::RuleSetting>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const pmc_harness::RuleSetting& s, const pmc_harness::RuleSetting& t) {
                        return s.rule == t.rule && s.level == t.level;
                      });
  };
  const pmc_harness::ProjectFile& x = *a.project;
  const pmc_harness::ProjectFile& y = *b.project;
  if (!sameSettings(x.rules, y.rules) || x.overrides.size() != y.overrides.size() ||
      x.top != y.top || x.baseline != y.baseline) {
    return false;
  }
  for (std::size_t i = 0; i < x.overrides.size(); ++i) {
    if (x.overrides[i].patterns != y.overrides[i].patterns ||
        !sameSettings(x.overrides[i].rules, y.overrides[i].rules)) {
      return false;
    }
  }
  return true;
}

void checkProjectFile(const pmc_harness::ProjectFile& project) {
  const auto known = [](const std::vector<pmc_harness::RuleSetting>& settings) {
    for (const pmc_harness::RuleSetting& setting : settings) {
      const pmc_cfg_api::Rule* rule = pmc_cfg_api::findRule(setting.rule);
      require(rule != nullptr, "a rule setting names a rule of the table by its code");
      require(rule->level != pmc_cfg_api::RuleLevel::error ||
                  setting.level == pmc_cfg_api::RuleLevel::error,
              "no setting lowers a rule whose findings are errors");
    }
  };
  known(project.rules);
  // Paths of many folders, each a name that a pattern's "*" and "?" may take or not.
  std::string deep, deeper;
  for (int i = 0; i < 40; ++i) deep += "a/";
  for (int i = 0; i < 40; ++i) deeper += "ab/";
  const std::string paths[] = {"", "a", "soc/legacy/old.xml", deep + "x.xml", deeper + "b"};
  for (const pmc_harness::PathOverride& override : project.overrides) {
    require(!override.patterns.empty(), "an override kept has its patterns");
    known(override.rules);
    for (const std::string& pattern : override.patterns) {
      require(pmc_harness::patternProblem(pattern).empty(), "a pattern kept can be used");
      for (const std::string& path : paths) (void)pmc_harness::pathMatches(pattern, path);
    }
  }
}

// The findings that `entries` stand for, in files of the baseline's folder.
pmc_harness::CheckReport findingsOf(const std::vector<pmc_harness::BaselineEntry>& entries) {
  pmc_harness::CheckReport report;
  for (const pmc_harness::BaselineEntry& entry : entries) {
    CheckProblem problem;
    problem.file = entry.file.empty() ? "" : pathIn(entry.file);
    problem.rule = entry.rule;
    const pmc_cfg_api::Rule* rule = pmc_cfg_api::findRule(entry.rule);
    problem.level = rule != nullptr ? rule->level : pmc_cfg_api::RuleLevel::warning;
    problem.elementPath = entry.element;
    problem.text = entry.text;
    for (std::size_t i = 0; i < std::min(entry.count, largestCount); ++i) {
      report.problems.push_back(problem);
    }
  }
  return report;
}

void checkBaselineRoundTrip(const pmc_harness::Baseline& read) {
  const std::string folderText = pmc_cfg_api::narrowOfPath(folder().path());
  const pmc_harness::CheckReport findings = findingsOf(read.entries);
  const std::vector<pmc_harness::BaselineEntry> recorded =
      pmc_harness::recordBaseline(findings, folderText);
  const std::string written = pmc_harness::baselineText(recorded);
  const pmc_fuzz::FailureContext context("written baseline", written);
  const pmc_harness::Baseline again = pmc_harness::readBaseline(read.path, written);
  require(again.problems.empty(), "a baseline written reads without problems");
  require(sameEntries(again.entries, recorded), "a baseline written reads as its entries");
  require(pmc_harness::baselineText(again.entries) == written,
          "a baseline read and written again gives the same bytes");

  pmc_harness::CheckReport taken = findings;
  pmc_harness::applyBaseline(taken, again, folderText);
  for (const CheckProblem& problem : taken.problems) {
    require(!pmc_harness::baselineMayHold(problem),
            "a baseline of the findings leaves none it may hold");
  }
}

void checkLevels(const pmc_harness::CheckPolicy& policy) {
  pmc_harness::CheckReport report;
  for (const pmc_cfg_api::Rule& rule : pmc_cfg_api::ruleTable) {
    for (const char* file : {"soc/pmc.xml", "soc/legacy/old.xml"}) {
      CheckProblem problem;
      problem.file = pathIn(file);
      problem.rule = rule.code;
      problem.level = rule.level;
      problem.text = "a finding";
      report.problems.push_back(problem);
    }
  }
  pmc_harness::applyRuleLevels(report, policy);
  std::size_t errors = 0;
  for (const CheckProblem& problem : report.problems) {
    const pmc_cfg_api::Rule* rule = pmc_cfg_api::findRule(problem.rule);
    require(rule != nullptr, "levelling keeps a finding's rule");
    if (rule->level == pmc_cfg_api::RuleLevel::error) {
      require(problem.level == pmc_cfg_api::RuleLevel::error, "an error stays an error");
      ++errors;
    }
  }
  std::size_t rulesOfErrors = 0;
  for (const pmc_cfg_api::Rule& rule : pmc_cfg_api::ruleTable) {
    rulesOfErrors += rule.level == pmc_cfg_api::RuleLevel::error ? 2 : 0;
  }
  require(errors == rulesOfErrors, "no finding that is an error is dropped");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const std::string input = pmc_fuzz::text(data, size);
    const std::size_t nul = input.find('\0');
    const std::string projectText = input.substr(0, nul);
    const std::string baselineText = nul == std::string::npos ? "" : input.substr(nul + 1);
    const pmc_fuzz::FailureContext projectContext("project file", projectText);
    const pmc_fuzz::FailureContext baselineContext("baseline", baselineText);
    const std::string projectPath = pathIn(pmc_harness::projectFileName);
    const std::string baselinePath = pathIn("pmc-baseline.toml");
    require(!folder().write(pmc_harness::projectFileName, projectText).empty() &&
                !folder().write("pmc-baseline.toml", baselineText).empty(),
            "the policy files are written");

    const pmc_harness::ProjectFile project = pmc_harness::readProjectFile(projectPath, projectText);
    requireProblemsWithin(project.problems, projectPath, projectText);
    checkProjectFile(project);

    const pmc_harness::Baseline baseline = pmc_harness::readBaseline(baselinePath, baselineText);
    requireProblemsWithin(baseline.problems, baselinePath, baselineText);
    for (const pmc_harness::BaselineEntry& entry : baseline.entries) {
      require(entry.count >= 1, "an entry counts a finding at least");
    }
    checkBaselineRoundTrip(baseline);

    // The baseline of the command line, so that the project file's may name none outside.
    pmc_harness::PolicyOptions options;
    options.baseline = baselinePath;
    const std::string top = pmc_cfg_api::narrowOfPath(folder().path());
    const pmc_harness::CheckPolicy policy = pmc_harness::loadCheckPolicy(top, options);
    require(samePolicy(policy, pmc_harness::loadCheckPolicy(top, options)),
            "loading twice gives the same policy");
    require(pmc_harness::checkPolicyIsCurrent(policy, top), "a policy just loaded is current");
    for (const CheckProblem& problem : policy.problems) {
      require(withinText(problem, problem.file == projectPath ? projectText : baselineText),
              "a problem of loading lies within its file");
    }
    checkLevels(policy);
    (void)pmc_harness::projectTopFile(top, options);
  } catch (...) {
    require(false, "nothing throws out of reading the policy files");
  }
  return 0;
}
