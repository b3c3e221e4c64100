/*
 * Turns captured lines into comparable entries by means of splitLogLine, and reports a malformed
 * line as a non-fatal failure, so the caller still gets the other entries.
 */
#include "support/log_entries.h"

#include <gtest/gtest.h>

#include "support/log_lines.h"

namespace pmc_test {
std::vector<std::string> logEntries(const LogCapture& capture) {
  std::vector<std::string> entries;
  for (const LogLine& line : capture.lines()) {
    LogEntry entry;
    if (!splitLogLine(line.level, line.text, entry)) {
      ADD_FAILURE() << "not a log line: \"" << line.text << "\"";
      // A failed split may leave the fields half filled, so they are not used.
      continue;
    }
    EXPECT_TRUE(isLineNumber(entry.number)) << line.text;
    // After a successful split the prefix is one of two, so one that is not debug means error and
    // asks for level 4.
    EXPECT_EQ(line.level, entry.prefix == "[DEBUG] " ? 1 : 4) << line.text;
    entries.push_back(entry.prefix + entry.function + " " + entry.body);
  }
  return entries;
}

bool hasEntry(const std::vector<std::string>& entries, const std::string& entry) {
  for (const std::string& candidate : entries) {
    if (candidate == entry) return true;
  }
  return false;
}

bool anyEntryContains(const std::vector<std::string>& entries, const std::string& part) {
  for (const std::string& candidate : entries) {
    if (candidate.find(part) != std::string::npos) return true;
  }
  return false;
}
}  // namespace pmc_test
