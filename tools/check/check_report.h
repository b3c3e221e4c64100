#ifndef PMC_CFG_API_TOOLS_CHECK_CHECK_REPORT_H_
#define PMC_CFG_API_TOOLS_CHECK_CHECK_REPORT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "report/check_report.h"

namespace pmc_harness {
using pmc_cfg_api::CheckedRegister;
using pmc_cfg_api::CheckedSource;
using pmc_cfg_api::CheckProblem;

// The outcome of a check of the configuration files: the plug-in's findings, completed with the
// paths that a collateral lookup examined, problems sorted as they stand in their files.
struct CheckReport : pmc_cfg_api::CheckFindings {
  // The paths a collateral lookup of a name examined, for "not found" problems.
  using CandidateLister = std::function<std::vector<std::string>(const std::string& name)>;

  // Reads the plug-in's report (the JSON text of checkSourceConfigApi) and appends
  // " (tried A, B)" from `candidates` to every problem of a name the lookup did not find. A text
  // that is not such a report gives a report with one error that says so.
  static CheckReport fromPlugin(const std::string& pluginReport, const CandidateLister& candidates);
  // A report of a check that could not run, with `reason` as its one error.
  static CheckReport unavailable(const std::string& reason);

  // The level from which a finding that counts fails the check: errors only, unless a policy
  // (a project file's fail-on, --fail-on) says otherwise.
  pmc_cfg_api::RuleLevel failOn = pmc_cfg_api::RuleLevel::error;

  // Whether a finding that counts is at `failOn` or above.
  bool fails() const;
  // The problems of each level that count (isCounted).
  std::size_t errors() const;
  std::size_t warnings() const;
  std::size_t notes() const;
  // The first error: of the top-level file, else of the first source that has one; null when
  // there is none.
  const CheckProblem* firstError() const;
  // The error at which initialisation stops: of the top-level file, else of the first source
  // that has one; the first error when the report marks none.
  const CheckProblem* stoppingError() const;
};

// Whether `problem` counts: the plain and gcc texts, the GitHub and Checkstyle logs show it, the
// counts and the exit status take it in, and --fix makes its fix. A finding that an inline
// suppression of its file covers does not; the report keeps it, and SARIF and the JSON line show
// it as suppressed.
inline bool isCounted(const CheckProblem& problem) { return !problem.suppressed; }

// "FILE:LINE:COLUMN: error: TEXT", the parts that are unknown left out ("FILE:LINE: warning:
// TEXT", "FILE: warning: TEXT", "error: TEXT").
std::string describeProblem(const CheckProblem& problem);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_CHECK_REPORT_H_
