#ifndef PMC_CFG_API_TESTS_SUPPORT_LOG_LINES_H_
#define PMC_CFG_API_TESTS_SUPPORT_LOG_LINES_H_

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace pmc_test {
// A log line taken apart: "[DEBUG] <function>:<line> <body>\n", or "[ERROR] ..." likewise.
struct LogEntry {
  int level;
  std::string prefix;  // "[DEBUG] " or "[ERROR] "
  std::string function;
  std::string number;
  std::string body;  // without the final newline
};

// Splits `text` into the fields of `entry`; false when it does not have the layout of a log line.
// Function fields hold "::" but never a colon followed by a digit, so the first such colon ends
// the function. The number field is taken as it stands: isLineNumber judges it.
bool splitLogLine(int level, const std::string& text, LogEntry& entry);

// Whether `number` is a positive decimal written without leading zeros or blanks.
bool isLineNumber(const std::string& number);

// The captured lines with the function field and the line number taken out: "[DEBUG] <body>" or
// "[ERROR] <body>", without the closing newline. A line whose layout, line number or level (1 for
// debug, 4 for error) is off is answered as "MALFORMED: " and the whole line, so that a
// comparison shows it.
std::vector<std::string> logBodies(const LogCapture& capture);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_LOG_LINES_H_
