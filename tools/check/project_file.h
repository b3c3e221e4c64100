#ifndef PMC_CFG_API_TOOLS_CHECK_PROJECT_FILE_H_
#define PMC_CFG_API_TOOLS_CHECK_PROJECT_FILE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/check_report.h"
#include "report/rules.h"

namespace pmc_harness {
using pmc_cfg_api::CheckProblem;

// The name of the project file that check looks for in the top-level file's folder and above.
inline constexpr const char* projectFileName = "pmc-check.toml";

// A level that the project file or the command line gives a rule: a level of the report, or off,
// which drops its findings.
struct RuleSetting {
  std::string rule;                             // the rule's code ("PMC702")
  std::optional<pmc_cfg_api::RuleLevel> level;  // empty: off
};

// The levels of one [[overrides]] entry, for the files that one of its patterns matches.
struct PathOverride {
  std::vector<std::string> patterns;  // over paths relative to the project file's folder
  std::vector<RuleSetting> rules;
};

// What a project file says, every part that could not be read left out.
struct ProjectFile {
  std::string path;                     // as it was opened
  std::vector<RuleSetting> rules;       // [rules], in the file's order
  std::vector<PathOverride> overrides;  // [[overrides]], in the file's order
  std::optional<pmc_cfg_api::RuleLevel> failOn;
  std::optional<bool> inlineSuppressions;
  std::optional<std::string> top;       // relative to the project file's folder
  std::optional<std::string> baseline;  // relative to the project file's folder
  // PMC003 and PMC004 findings of the file, with its lines and columns.
  std::vector<CheckProblem> problems;
};

// Reads `text`, the project file at `path` (TOML):
//
//   top = "trace_sources.xml"        the top-level file of check without FILE
//   fail-on = "warning"              error (default), warning or note
//   inline-suppressions = false      whether pmc-check comments suppress findings (default true)
//   baseline = "pmc-baseline.toml"   the baseline, as --baseline names it
//   [rules]                          a level per rule, by code or readable name:
//   PMC702 = "off"                   off, note, warning or error
//   [[overrides]]                    levels for the files of some paths:
//   files = ["legacy/**"]            "*" within a folder, "**" across folders, "?" one character
//   rules = { PMC702 = "off" }
//
// A key, rule or value that cannot be used is a problem at its line and column, and is left out;
// a rule whose findings are errors cannot be set below error.
ProjectFile readProjectFile(const std::string& path, std::string_view text);

// The rule of a code ("PMC702") or readable name ("attribute-ignored"), or null.
const pmc_cfg_api::Rule* findRuleByCodeOrName(std::string_view rule);

// " (did you mean "X"?)" for `written`, a rule that findRuleByCodeOrName does not know: the
// readable names it is close to, or for a code ("pmc702") the code in other letter case only,
// since codes a digit or two apart are different rules, not misspellings; empty for none.
std::string ruleSuggestion(std::string_view written);

// " (did you mean "X"?)" for `written`, a key that is none of `keys`; empty when none is close.
std::string keySuggestion(std::string_view written, const std::vector<std::string_view>& keys);

// "off", "note", "warning" or "error" as a setting; false for any other text.
bool readRuleLevel(std::string_view text, std::optional<pmc_cfg_api::RuleLevel>& level);

// Whether `path` ('/' between its folders) is matched by `pattern`: "*" stands for any
// characters but '/', "**" as a whole folder name for any folders (none among them), "?" for one
// character but '/'; every other character stands for itself. A pattern that ends in '/' matches
// everything below that folder.
bool pathMatches(std::string_view pattern, std::string_view path);

// A finding of the project file or the baseline: of `kind`'s rule and level, in `file` at `line`
// and `column` (0 when unknown).
CheckProblem policyProblem(pmc_cfg_api::RuleKind kind, const std::string& file, std::size_t line,
                           std::size_t column, std::string text);

// Sorts the problems of one file by their lines and columns, as the file reads.
void sortProblems(std::vector<CheckProblem>& problems);

// The first character of `text` that the TOML reader cannot be given where it stands, as a
// problem of `file` (PMC004, "the WHAT cannot be read: ..."), or nothing. toml++ 3.3 asks
// whether some characters are white space through a table that has no answer for them (U+00A1
// to U+0499, U+2C5E to U+3057 but U+3000, U+FB26 to U+FEFE): it does so outside strings and
// comments, in keys and table headers, and in multi-line basic strings. Outside strings such a
// character is not TOML anyway; in the others "\uXXXX" says the same.
std::optional<CheckProblem> unreadableCharacter(const std::string& file, std::string_view what,
                                                std::string_view text);

// Keeps the places of `problems` of the file `text` within it: the TOML reader may place the end
// of the file one past the end of its last line, which becomes the start of the line after it
// (the file's end), or the end of the last line when none follows.
void placeWithinText(std::vector<CheckProblem>& problems, std::string_view text);

// Why `pattern` cannot be used as a path pattern (empty, absolute, with ".." or '\\', or "[",
// which a later version may give a meaning), or empty when it can.
std::string patternProblem(std::string_view pattern);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_PROJECT_FILE_H_
