#ifndef PMC_CFG_API_TESTS_SUPPORT_LOG_CAPTURE_H_
#define PMC_CFG_API_TESTS_SUPPORT_LOG_CAPTURE_H_

#include <string>
#include <vector>

#include "host/debug_ctl.h"

namespace pmc_test {
// Installs `sink` as the host's log sink for the life of the object, then gives the lines back
// to stderr. The default sink drops every line, for code that must compose its lines (the log
// switches on) without anyone reading them.
class ScopedLogSink {
 public:
  ScopedLogSink();
  explicit ScopedLogSink(qel::LogSink sink);
  ~ScopedLogSink();
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;
};

// One line as the host's log received it: level 1 for debug, 4 for error, and the whole text.
struct LogLine {
  int level;
  std::string text;
};

// Collects every callLog line while it lives, in the order they came. One capture at a time:
// the lines are kept process-wide, and a new capture starts from none. Lines from several
// threads at once are not guarded.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const;
  // True when some line's text contains `part`.
  bool contains(const std::string& part) const;
  void clear();
};
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_LOG_CAPTURE_H_
