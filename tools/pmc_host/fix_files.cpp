#include "tools/pmc_host/fix_files.h"

namespace pmc_harness {
FixResult fixFiles(const CheckReport& /*report*/) { return {}; }
}  // namespace pmc_harness
