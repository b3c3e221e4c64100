#ifndef PMC_CFG_API_TESTS_SUPPORT_LOG_ENTRIES_H_
#define PMC_CFG_API_TESTS_SUPPORT_LOG_ENTRIES_H_

#include <string>
#include <vector>

#include "support/log_capture.h"

// GoogleTest checks of the captured log lines (pmc_test_support).
namespace pmc_test {
// Every captured line as "[DEBUG] <function> <body>", the line number left out. Each line is
// checked on the way, as a failure of the running test: its layout (a line without it is left
// out), its number field, and level 1 for debug, 4 for error lines.
std::vector<std::string> logEntries(const LogCapture& capture);

// Whether one of `entries` is `entry`, or contains `part`.
bool hasEntry(const std::vector<std::string>& entries, const std::string& entry);
bool anyEntryContains(const std::vector<std::string>& entries, const std::string& part);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_LOG_ENTRIES_H_
