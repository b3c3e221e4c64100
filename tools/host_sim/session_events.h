#ifndef PMC_CFG_API_TOOLS_HOST_SIM_SESSION_EVENTS_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_SESSION_EVENTS_H_

#include <string>

namespace pmc_harness {
struct SystemLogMessage;

// What the host's sinks report while a session lives, whatever command runs: one call an event,
// in the order the plug-in reports them. Every event is written and flushed before the call
// returns, so that it keeps its place among the plug-in's own output. Nothing handed over is
// kept beyond the call.
class ISessionEvents {
 public:
  virtual ~ISessionEvents() = default;

  // One callLog line at `level`; `text` is a complete line, ending with its newline.
  virtual void logLine(int level, const std::string& text) = 0;
  // One call of the plug-in's notification sink.
  virtual void notification(const std::string& text) = 0;
  // One message of the system-log router.
  virtual void systemLog(const SystemLogMessage& message) = 0;
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_SESSION_EVENTS_H_
