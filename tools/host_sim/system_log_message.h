#ifndef PMC_CFG_API_TOOLS_HOST_SIM_SYSTEM_LOG_MESSAGE_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_SYSTEM_LOG_MESSAGE_H_

#include <string>

namespace pmc_harness {
// One message the system-log router delivers, read from the text it comes as:
// {"source":...,"level":N,"message":...}.
struct SystemLogMessage {
  // Reads `messageJson`. Text that is not a JSON object gives `wellFormed` false; a member that
  // is missing or of another type keeps its default here (empty text, level -1).
  static SystemLogMessage parse(const std::string& messageJson);

  std::string raw;  // the text as the router delivered it
  bool wellFormed = false;
  std::string source;
  int level = -1;
  std::string message;
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_SYSTEM_LOG_MESSAGE_H_
