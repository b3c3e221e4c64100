#ifndef PMC_HOST_NUMBER_TEXT_H_
#define PMC_HOST_NUMBER_TEXT_H_

#include <cstdint>
#include <string_view>

#include "host/host_export.h"

namespace qel {
// Reads an unsigned number: decimal or, with `allowHex`, hexadecimal after "0x". Answers false,
// leaving `value` alone, for empty text, a sign, blanks, trailing characters or anything above
// `limit`.
PMC_HOST_EXPORT bool parseNumber(std::string_view text, std::uint64_t limit, std::uint64_t& value,
                                 bool allowHex = true);
}  // namespace qel

#endif  // PMC_HOST_NUMBER_TEXT_H_
