#ifndef PMC_CFG_API_TESTS_SOURCE_LOG_LINES_H_
#define PMC_CFG_API_TESTS_SOURCE_LOG_LINES_H_

#include <cctype>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace pmc_test {
// The captured lines with the function field and the line number taken out: "[DEBUG] <body>" or
// "[ERROR] <body>", without the closing newline. A line whose layout or level is off is answered
// as "MALFORMED: " + the whole line, so that a comparison shows it.
inline std::vector<std::string> logBodies(const LogCapture& capture) {
  std::vector<std::string> bodies;
  for (const LogLine& line : capture.lines()) {
    const std::string& text = line.text;
    const std::string prefix = text.substr(0, 8);
    const bool levelMatches =
        (line.level == 1 && prefix == "[DEBUG] ") || (line.level == 4 && prefix == "[ERROR] ");
    const std::size_t blank = text.find(' ', 8);
    const std::size_t colon =
        blank == std::string::npos ? std::string::npos : text.rfind(':', blank);
    bool wellFormed = levelMatches && text.size() > 1 && text.back() == '\n' &&
                      colon != std::string::npos && colon > 8 && colon + 1 < blank;
    for (std::size_t i = colon + 1; wellFormed && i < blank; ++i) {
      wellFormed = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    }
    if (!wellFormed) {
      bodies.push_back("MALFORMED: " + text);
      continue;
    }
    bodies.push_back(prefix + text.substr(blank + 1, text.size() - blank - 2));
  }
  return bodies;
}
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SOURCE_LOG_LINES_H_
