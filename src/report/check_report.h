#ifndef PMC_CFG_API_SRC_REPORT_CHECK_REPORT_H_
#define PMC_CFG_API_SRC_REPORT_CHECK_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/positions.h"
#include "report/rules.h"

// The report of a check of the configuration files, as checkSourceConfigApi writes it and a host
// reads it back, and its one JSON codec.
namespace pmc_cfg_api {
// One problem that a check found. `line` and `column` are where `range` starts, and
// `suggestion` is the text of the first edit of `fix`, when there is one.
struct CheckProblem {
  RuleLevel level = RuleLevel::warning;
  std::string file;        // empty when no file holds it
  std::size_t line = 0;    // from 1; 0 when unknown
  std::size_t column = 0;  // from 1, in characters; 0 when unknown
  std::string text;
  std::string rule;        // the kind's rule code ("PMC101"), or empty
  std::string lookup;      // the name that a collateral lookup did not find, or empty
  std::string suggestion;  // the one name that was most likely meant, or empty
  std::string replaces;    // the text at the position that the suggestion would replace
  bool stops = false;      // the error at which initialisation stops
  Range range;             // what the problem concerns; of line 0 when unknown
  std::vector<Edit> fix;   // the edits that would fix it, in the file's order; empty for none
  // The fix points a file reference (a configPath, a script's name) at another file that
  // exists: it may name a file that was not meant, so it is offered, made only when asked.
  bool unsafeFix = false;
  // Where in its file's elements the problem is, for keys that survive edits elsewhere in the
  // file: "trace_source/register_set[@name='PMC_MMIO']/register[@name='PMC_CFG']", an element
  // without a name by its place among its like-named siblings ("field[2]", from 1); empty when
  // the problem is of no element.
  std::string elementPath;
  // An inline suppression of its file covers it: it is kept, and left out of what counts.
  bool suppressed = false;
  std::string justification;  // the reason that suppression gives, or empty

  bool isError() const { return level == RuleLevel::error; }
};

// One register of a source in register mode.
struct CheckedRegister {
  std::string set;
  std::string name;
  std::vector<std::string> fields;
};

// One source of the top-level file, as the check found it.
struct CheckedSource {
  std::string name;
  std::string file;  // empty: none was opened
  std::string mode;  // "register", "script", or empty
  std::vector<CheckedRegister> registers;
  std::string script;  // the script file found, or empty
  std::vector<CheckProblem> problems;
};

// What a check found: the top-level file, a source per "trace_source" element of it, in order,
// and the problems of the top-level file (or of no file).
struct CheckFindings {
  std::string file;  // empty when none was found
  std::vector<CheckedSource> sources;
  std::vector<CheckProblem> problems;
};

// `findings` as one compact JSON text, in the layout that entry_points.h gives for
// checkSourceConfigApi; empty texts of optional members are null, and bytes that are not UTF-8
// are written as U+FFFD, so that the text is JSON for a strict reader too.
std::string writeCheckReport(const CheckFindings& findings);

// One source, and the problems of one file as an array, as JSON texts in the layout that
// writeCheckReport gives them inside the report: for a writer that embeds the report's parts in
// a layout of its own.
std::string writeCheckedSourceJson(const CheckedSource& source);
std::string writeCheckProblemsJson(const std::vector<CheckProblem>& problems);

// `text` as a quoted JSON string for whoever prints it: bytes that are not UTF-8 as U+FFFD; '"',
// '\\' and the C0 controls escaped as rapidjson's Writer escapes them (\b \f \n \r \t short, the
// others \u00XX); DEL, the C1 controls, the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069) and U+2028, U+2029 as \uXXXX, hex digits upper-case, which a
// terminal or viewer shows as they are written and never obeys; every other character as it is.
std::string jsonStringOfText(std::string_view text);

// Reads a text that writeCheckReport wrote into `findings`; false, leaving `findings` alone,
// for a text that is not a JSON object. Members that are missing or of another type read as
// empty.
bool readCheckReport(const std::string& text, CheckFindings& findings);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_REPORT_CHECK_REPORT_H_
