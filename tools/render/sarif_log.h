#ifndef PMC_CFG_API_TOOLS_RENDER_SARIF_LOG_H_
#define PMC_CFG_API_TOOLS_RENDER_SARIF_LOG_H_

#include <string>
#include <vector>

#include "tools/check/check_report.h"
#include "tools/check/fix_files.h"

namespace pmc_harness {
// The findings of a check as one SARIF 2.1.0 log, for code-scanning services: one run of the
// tool "pmc-host" with every rule of the rule table, report/rules.inc (code, name, summary, help,
// level), one result per problem in the order of the report, with its rule, level, message and
// physical location: the file's URI relative to `baseFolder` (the top-level file's folder, absolute
// or relative to the working directory; the base "SRCROOT", whose file URI the run gives), or the
// file's own file URI when it lies elsewhere or there is no base folder, percent-encoded; and a
// region of its line and column (in characters), the first line for a problem of the whole
// file. A problem of no file has no location. A problem with a suggestion carries the fix that
// replaces its text by it, except for an element's new name, which its end tag would take too.
// A report of a check that could not run is an unsuccessful invocation. Compact, valid UTF-8.
std::string sarifLog(const CheckReport& report, const std::string& baseFolder);
// The same log of the check after check --fix made `fixed`: the invocation carries one
// notification (level "note", descriptor the fixed problem's rule) per fix, at its place.
std::string sarifLog(const CheckReport& report, const std::string& baseFolder,
                     const std::vector<AppliedFix>& fixed);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_SARIF_LOG_H_
