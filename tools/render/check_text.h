#ifndef PMC_CFG_API_TOOLS_RENDER_CHECK_TEXT_H_
#define PMC_CFG_API_TOOLS_RENDER_CHECK_TEXT_H_

#include <string>

#include "tools/check/check_report.h"
#include "tools/check/fix_files.h"
#include "tools/render/display_path.h"

namespace pmc_harness {
// How the check's findings are written for people: coloured (ANSI) or not, and with the source
// line and a caret under each problem's column.
struct CheckStyle {
  bool color = false;
  bool snippets = true;
};

// The report per source, as the plain output shows it: a summary line, the top-level file, then
// per source its mode, file, registers and problems; each problem as "FILE:LINE:COL: error:
// TEXT [RULE]", then, as clang shows it, the line of the file, a caret under the column and a
// suggestion as a fix-it.
std::string plainCheckText(const CheckReport& report, const CheckStyle& style);

// One line per problem, unindented, as compilers write them ("FILE:LINE:COL: error: TEXT
// [RULE]", "pmc-host: error: TEXT [RULE]" for a problem that no file holds), each file as
// `printedPath` gives it (as the report holds it when that is empty), then the summary.
std::string gccCheckText(const CheckReport& report, const CheckStyle& style,
                         const PathPrinter& printedPath = {});

// The problems of gccCheckText without the summary, each followed by its file's line and a caret
// (indented by two) when `style` asks for snippets.
std::string problemLines(const CheckReport& report, const CheckStyle& style,
                         const PathPrinter& printedPath = {});

// One line per fix applied ("FILE:LINE:COL: fixed: "FROM" -> "TO" [RULE]") and per file that
// could not be fixed.
std::string fixText(const FixResult& fixes, const CheckStyle& style);

// "check     FAILED: 2 sources, 1 error, 1 warning", with its newline.
std::string checkSummary(const CheckReport& report);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_CHECK_TEXT_H_
