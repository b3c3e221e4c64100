#ifndef PMC_CFG_API_TOOLS_RENDER_CHECKSTYLE_LOG_H_
#define PMC_CFG_API_TOOLS_RENDER_CHECKSTYLE_LOG_H_

#include <string>

#include "tools/check/check_report.h"
#include "tools/render/display_path.h"

namespace pmc_harness {
// The findings of a check as a Checkstyle XML report, which code-review bots and CI servers
// import:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <checkstyle version="VERSION">
//     <file name="FILE">
//       <error line="L" column="C" severity="error" message="TEXT" source="pmc.PMC101"/>
//     </file>
//   </checkstyle>
// One file element per file, in the order in which the report first names it, with FILE as
// `printedPath` gives it; its errors in the order of the report. The line of a problem of the
// whole file is 1, as consumers place an annotation only at a line; a column 0 is left out. A
// problem of no file (the check could not run, no top-level file) goes into a file element
// named "", so that a consumer that counts errors still counts it. The source is "pmc." and the
// rule code ("pmc" for a problem without one). Every text is written as valid UTF-8 that XML
// 1.0 allows: an ill-formed sequence as U+FFFD, a control character other than tab, newline and
// carriage return as "\xNN".
std::string checkstyleLog(const CheckReport& report, const PathPrinter& printedPath);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_CHECKSTYLE_LOG_H_
