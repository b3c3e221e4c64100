#include "tools/pmc_host/sarif_log.h"

namespace pmc_harness {
std::string sarifLog(const CheckReport& /*report*/, const std::string& /*baseFolder*/) {
  return "{}";
}
}  // namespace pmc_harness
