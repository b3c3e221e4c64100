#ifndef PMC_CFG_API_TOOLS_PMC_HOST_FIX_FILES_H_
#define PMC_CFG_API_TOOLS_PMC_HOST_FIX_FILES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "tools/pmc_host/check_report.h"

namespace pmc_harness {
// One change that a fix made: at `line` and `column` of `file` (as the problem gave them), the
// text `from` became `to`.
struct AppliedFix {
  std::string file;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string from;
  std::string to;
  std::string rule;
};

struct FixResult {
  std::vector<AppliedFix> applied;
  std::vector<std::string> errors;  // one line each: a file that could not be read or written
};

// Applies, in place, every fix of `report` that is sure: each problem with one suggestion and
// the text it replaces (CheckProblem::suggestion, CheckProblem::replaces) standing at its line
// and column. No other byte of a file changes; each file is written whole through a temporary
// file beside it and a rename, so that an interrupted fix leaves the old file whole.
FixResult fixFiles(const CheckReport& report);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_PMC_HOST_FIX_FILES_H_
