#ifndef PMC_CFG_API_TOOLS_CHECK_BASELINE_H_
#define PMC_CFG_API_TOOLS_CHECK_BASELINE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/check_report.h"

namespace pmc_harness {
// Findings that a baseline holds: one entry per key, never by line, so that an edit elsewhere in
// a file keeps them.
struct BaselineEntry {
  // The finding's file relative to the baseline's folder, '/' between folders; empty when the
  // finding is of no file.
  std::string file;
  std::string rule;       // "PMC702"
  std::string element;    // CheckProblem::elementPath; empty matches any element
  std::string text;       // the finding's text, every "line N" in it written "line ?"
  std::size_t count = 1;  // how many findings of this key it stands for
  // Where the entry stands in the baseline file it was read from; 0 for one recorded.
  std::size_t line = 0;
  std::size_t column = 0;
};

// A baseline file as read.
struct Baseline {
  std::string path;  // as opened
  std::vector<BaselineEntry> entries;
  std::vector<CheckProblem> problems;  // PMC004: what could not be read, at its place
};

// Whether `problem` goes in a baseline: it counts (no inline suppression covers it), and its rule
// is not one whose findings are errors, which initialisation fails on whatever a baseline says.
bool baselineMayHold(const CheckProblem& problem);

// Every finding of `report` that a baseline may hold, as entries keyed from `folder` (the
// baseline's folder, absolute), sorted by file, rule, element and text, repeated keys counted.
std::vector<BaselineEntry> recordBaseline(const CheckReport& report, const std::string& folder);

// The baseline file of `entries`: TOML, a comment and one entry a line, in their order.
std::string baselineText(const std::vector<BaselineEntry>& entries);

// Reads `text`, the baseline file at `path`, as baselineText writes it; an entry or key that
// cannot be used is a problem at its place, and is left out.
Baseline readBaseline(const std::string& path, std::string_view text);

// Leaves out of `report` every finding that an entry of `baseline` stands for (an entry of count
// N for N of them), its files taken from `folder` (the baseline's folder, absolute), and adds a
// PMC005 warning at each entry that stands for more findings than there are, among the entries
// of the files that the check read (so that one baseline may serve several trees).
void applyBaseline(CheckReport& report, const Baseline& baseline, const std::string& folder);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_BASELINE_H_
