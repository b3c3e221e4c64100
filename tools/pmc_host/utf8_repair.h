#ifndef PMC_CFG_API_TOOLS_PMC_HOST_UTF8_REPAIR_H_
#define PMC_CFG_API_TOOLS_PMC_HOST_UTF8_REPAIR_H_

#include <string>
#include <string_view>

namespace pmc_harness {
// Answers `text` with every maximal subpart of an ill-formed UTF-8 sequence replaced by one
// U+FFFD, the replacement that decoders such as Python's errors="replace" make: a byte that
// cannot start a sequence, or a start byte with fewer of its continuation bytes than it needs, is
// one subpart each. Overlong forms, UTF-16 surrogates (U+D800..U+DFFF) and values above
// U+10FFFF are ill-formed. Well-formed text, the zero character included, comes back unchanged.
std::string repairUtf8(std::string_view text);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_PMC_HOST_UTF8_REPAIR_H_
