/*
 * Takes log lines apart by position: eight characters of prefix, the first colon before a digit,
 * then the first blank after it. logBodies looks at the fields only once splitLogLine has
 * succeeded.
 */
#include "support/log_lines.h"

namespace pmc_test {
bool splitLogLine(int level, const std::string& text, LogEntry& entry) {
  entry.level = level;
  if (text.size() < 8 || text.back() != '\n') return false;
  entry.prefix = text.substr(0, 8);
  if (entry.prefix != "[DEBUG] " && entry.prefix != "[ERROR] ") return false;
  std::size_t colon = 8;
  // In "[DEBUG] A::b:12 text" the colons of "::" are passed over, as ':' and 'b' follow them; the
  // third stops the search before 12.
  while (true) {
    colon = text.find(':', colon);
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    if (text[colon + 1] >= '0' && text[colon + 1] <= '9') break;
    ++colon;
  }
  const std::size_t blank = text.find(' ', colon);
  if (blank == std::string::npos) return false;
  entry.function = text.substr(8, colon - 8);
  entry.number = text.substr(colon + 1, blank - colon - 1);
  // Two characters come off the length, the blank and the final newline, so an empty body gives
  // length 0.
  entry.body = text.substr(blank + 1, text.size() - blank - 2);
  return true;
}

bool isLineNumber(const std::string& number) {
  if (number.empty() || number[0] == '0') return false;
  for (const char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::vector<std::string> logBodies(const LogCapture& capture) {
  std::vector<std::string> bodies;
  for (const LogLine& line : capture.lines()) {
    LogEntry entry;
    const bool wellFormed = splitLogLine(line.level, line.text, entry) &&
                            isLineNumber(entry.number) &&
                            line.level == (entry.prefix == "[DEBUG] " ? 1 : 4);
    bodies.push_back(wellFormed ? entry.prefix + entry.body : "MALFORMED: " + line.text);
  }
  return bodies;
}
}  // namespace pmc_test
