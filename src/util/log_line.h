#ifndef PMC_CFG_API_SRC_UTIL_LOG_LINE_H_
#define PMC_CFG_API_SRC_UTIL_LOG_LINE_H_

#include <ostream>
#include <sstream>
#include <string>

#include "host/debug_ctl.h"

// The log statements. `logSwitch` is a DebugCtl, asked once per statement; only when it is on is
// the line "[DEBUG] <function>:<line> <body>\n" (or "[ERROR] ...") composed and handed to
// callLog, with level 1 for a debug line and 4 for an error line. `body` is a chain of stream
// insertions, such as "[" << name << "] File path: " << path. A line that cannot be composed
// (memory ran out) or that the host's sink throws on is lost, and the work it traces goes on:
// a statement never throws.
#define PMC_LOG_LINE_(logSwitch, level, prefix, function, body)                             \
  do {                                                                                      \
    try {                                                                                   \
      if (static_cast<bool>(logSwitch)) {                                                   \
        std::ostringstream pmcLogStream_;                                                   \
        pmcLogStream_ << prefix << function << ':' << __LINE__ << ' ' << body << std::endl; \
        callLog(level, pmcLogStream_.str().c_str());                                        \
      }                                                                                     \
    } catch (...) {                                                                         \
    }                                                                                       \
  } while (false)

#define PMC_DEBUG_LINE(logSwitch, function, body) \
  PMC_LOG_LINE_(logSwitch, 1, "[DEBUG] ", function, body)
#define PMC_ERROR_LINE(logSwitch, function, body) \
  PMC_LOG_LINE_(logSwitch, 4, "[ERROR] ", function, body)

#endif  // PMC_CFG_API_SRC_UTIL_LOG_LINE_H_
