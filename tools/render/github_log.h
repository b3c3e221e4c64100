#ifndef PMC_CFG_API_TOOLS_RENDER_GITHUB_LOG_H_
#define PMC_CFG_API_TOOLS_RENDER_GITHUB_LOG_H_

#include <string>

#include "tools/check/check_report.h"
#include "tools/render/display_path.h"

namespace pmc_harness {
// The findings of a check as GitHub Actions workflow commands, which a runner turns into
// annotations of the files: one line per problem in the order of the report,
//   ::error file=FILE,line=LINE,col=COLUMN,title=RULE::TEXT     (::warning for a warning)
// with FILE as `printedPath` gives it; the parts that are unknown are left out (no col for a
// column 0, no line and col for a problem of the whole file, no file for one of no file, no
// title without a rule: "::error::TEXT"). Escaped as the runner reads them: in TEXT '%' as "%25",
// CR as "%0D" and LF as "%0A"; in the properties ':' as "%3A" and ',' as "%2C" besides. No
// summary line.
std::string githubLog(const CheckReport& report, const PathPrinter& printedPath);

// `text` as the message of a workflow command, and as the value of one of its properties.
std::string escapeWorkflowMessage(const std::string& text);
std::string escapeWorkflowProperty(const std::string& text);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_GITHUB_LOG_H_
