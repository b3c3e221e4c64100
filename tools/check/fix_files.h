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

// Whether `problem` carries a sure fix: one suggestion, the text it replaces, a place, and the
// edits that the check made for it (CheckProblem::fix).
bool hasSureFix(const CheckProblem& problem);

// The changes that the edits of `problem` make in `text`, the file's whole text: each edit's
// bytes replaced by its text. False, with the reason, leaving `changes` alone, where an edit's
// bytes are no longer the text the problem replaces (CheckProblem::replaces) as a whole name or
// value, or its text would need XML escapes there; then none of its edits is made.
bool editsOf(const CheckProblem& problem, const std::string& text, std::vector<TextChange>& changes,
             std::string& reason);

// Applies, in place, every fix of `report` that is sure: the edits of each problem with one
// suggestion, made only where every one of them finds the text that the problem replaces (so an
// element is renamed in its start and its end tag, or not at all). No other byte of a file
// changes. Each file is written whole through a temporary file beside it ("FILE.fix.tmp", which
// must not exist), flushed, then renamed over the old one with its owner and mode, so that an
// interrupted fix leaves the old file whole; a file that cannot be written is left as it was,
// with no temporary file. A symbolic link stays and its target is fixed. Throws nothing.
FixResult fixFiles(const CheckReport& report);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_FIX_FILES_H_
