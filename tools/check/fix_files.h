#ifndef PMC_CFG_API_TOOLS_CHECK_FIX_FILES_H_
#define PMC_CFG_API_TOOLS_CHECK_FIX_FILES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "tools/check/check_report.h"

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
  std::vector<AppliedFix> applied;  // file by file, each in the order of the report
  // One line each: a file that could not be read or written ("FILE: not fixed: REASON"), or a
  // fix that was not made ("FILE:LINE:COL: "FROM" not fixed: REASON").
  std::vector<std::string> errors;
  std::size_t notApplied = 0;  // the sure fixes that were not made
};

// One change of a text: `length` bytes at `offset` become `text`.
struct TextChange {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string text;
};

// Whether `problem` carries a sure fix: one suggestion, the text it replaces, and a place.
bool hasSureFix(const CheckProblem& problem);

// The changes that the sure fix of `problem` makes in `text`, the file's whole text: its name or
// value at the problem's line and column replaced, and for an element's new name (rules PMC701
// and PMC301) its end tag's name too. False, with the reason, where `text` does not hold the
// replaced text there as a whole name or value, or the fix cannot be made in it.
bool planFix(const CheckProblem& problem, const std::string& text, std::vector<TextChange>& changes,
             std::string& reason);

// Applies, in place, every fix of `report` that is sure: each problem with one suggestion and
// the text it replaces (CheckProblem::suggestion, CheckProblem::replaces) standing at its line
// and column. The fix is made only where the file holds exactly that text there, as a whole
// name or value; an element's new name (rules PMC701 and PMC301) goes into its end tag too. No
// other byte of a file changes. Each file is written whole through a temporary file beside it
// ("FILE.fix.tmp", which must not exist), flushed, then renamed over the old one with its owner
// and mode, so that an interrupted fix leaves the old file whole; a file that cannot be written
// is left as it was, with no temporary file. A symbolic link stays and its target is fixed.
// Throws nothing.
FixResult fixFiles(const CheckReport& report);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_FIX_FILES_H_
