#ifndef PMC_CFG_API_TOOLS_PMC_HOST_SARIF_LOG_H_
#define PMC_CFG_API_TOOLS_PMC_HOST_SARIF_LOG_H_

#include <string>

#include "tools/pmc_host/check_report.h"

namespace pmc_harness {
// The findings of a check as one SARIF 2.1.0 log, for code-scanning services: one run of the
// tool "pmc-host" with every rule of check_rules.h (code, short description, help), one result
// per problem with its rule, level, message and physical location (the artifact's URI relative
// to `baseFolder`, the top-level file's folder, and a region with start line and column).
std::string sarifLog(const CheckReport& report, const std::string& baseFolder);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_PMC_HOST_SARIF_LOG_H_
