#ifndef PMC_CFG_API_TOOLS_CHECK_FIX_FILES_H_
#define PMC_CFG_API_TOOLS_CHECK_FIX_FILES_H_

#include <cstddef>
#include <functional>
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
  bool unsafe = false;  // a fix made only because unsafe fixes were asked for
};

// How the fixes are made.
struct FixOptions {
  // False: nothing is written, and `FixResult::diff` shows what the fixes would change.
  bool write = true;
  bool unsafe = false;   // also make the fixes marked unsafe (CheckProblem::unsafeFix)
  bool outside = false;  // also fix files outside `roots`
  // The folders of the configuration tree (the top-level file's folder, the collateral root,
  // the configuration directory): a file in none of them is not fixed unless `outside`. When
  // empty, every file is in the tree.
  std::vector<std::string> roots;
  // When set, runs for each file once its new content is whole in the temporary file, just
  // before the file is seen to be the one read and replaced: where an editor's save meanwhile
  // would fall, which a test makes happen there.
  std::function<void(const std::string& file)> beforeReplace;
};

struct FixResult {
  std::vector<AppliedFix> applied;  // file by file, each in the order of the report
  // Every fix that was found but could not be made, as an error of rule PMC002 (fix-failed):
  // of a whole file ("not fixed: REASON", line 0) or of one problem ("\"FROM\" not fixed: ...").
  std::vector<CheckProblem> failures;
  // The same, one line each: "FILE: not fixed: REASON" or "FILE:LINE:COL: "FROM" not fixed: ...".
  std::vector<std::string> errors;
  std::size_t notApplied = 0;  // the sure fixes that were not made
  // The unsafe fixes that were not made since they were not asked for: shown as suggestions.
  std::vector<AppliedFix> suggested;
  // Why the problems of a file offer no fix although they have a suggestion ("FILE: no fix is
  // offered: it is in UTF-16LE, which a fix does not write back byte for byte").
  std::vector<std::string> notes;
  // With FixOptions::write false, the changes as a unified diff, file by file; else empty.
  std::string diff;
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

// The unified diff ("--- a/NAME", "+++ b/NAME", or NAME itself when it is absolute; hunks with
// three lines of context) that turns
// `before` into `after`, which differ only within lines (the same count of line ends) or else
// are shown as one hunk; empty when the two are the same.
std::string unifiedDiff(const std::string& name, const std::string& before,
                        const std::string& after);

// Applies, in place, every fix of `report` that is sure (and, as `options` say, those marked
// unsafe): the edits of each problem with one suggestion, made only where every one of them finds
// the text that the problem replaces (so an element is renamed in its start and its end tag, or
// not at all). No other byte of a file changes. A file is one file whatever path names it (its
// canonical path); a symbolic link stays and its target is fixed. Each file is written whole
// through a temporary file of a unique name beside it, flushed, given the old file's owner,
// group, mode and extended attributes (its POSIX ACLs among them), then renamed over the old one
// only when the old one is still the file that was read (the same file, size, time and bytes),
// so that an interrupted fix leaves the old file whole. A file is left as it was, with a failure,
// when it changed since it was read, is read-only, has several hard links (a new file would
// split them, and an in-place write could leave every name half written), lies outside the
// configuration tree, or cannot be written; no temporary file stays. Throws nothing.
FixResult fixFiles(const CheckReport& report, const FixOptions& options = {});

// What check --fix does: checks with `check`, makes the fixes of what it found, and again on a
// fresh check, until a round makes no fix (a fix can bring to light what it hid: the children
// of an element that was ignored under its misspelt name) or `rounds` rounds are done, which a
// note then says. The fixes of every round are in `applied`; the rest is the last round's. A
// --diff (FixOptions::write false) is one round, of what the first check found.
FixResult fixUntilStable(const std::function<CheckReport()>& check, const FixOptions& options,
                         std::size_t rounds = 10);

// Writes `text` as the whole file at `path` as fixFiles writes a file: through a temporary file
// beside it, renamed over the old file only when that is still the file that was read, keeping
// its owner, mode and attributes; a file that already holds `text` is left untouched, and a new
// file gets the mode that creating it gives. False, with the reason, leaving the file as it was.
bool writeWholeFile(const std::string& path, const std::string& text, std::string& reason);

// `report` with the failures of `fixes` among its problems (the top-level file's), so that they
// are counted, printed and make the check fail like any error.
void addFixFailures(CheckReport& report, const FixResult& fixes);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_FIX_FILES_H_
