#ifndef QEL_STANDIN_NUMBER_TEXT_H_
#define QEL_STANDIN_NUMBER_TEXT_H_

#include <cstdint>
#include <string_view>

#include "host/host_export.h"

namespace qel {
// Stand-in only: how the register-set XML and the harness read numbers. Reads an unsigned
// number: decimal or, with `allowHex`, hexadecimal after "0x". Answers false,
// leaving `value` alone, for empty text, a sign, blanks, trailing characters or anything above
// `limit`.
QEL_STANDIN_EXPORT bool parseNumber(std::string_view text, std::uint64_t limit,
                                    std::uint64_t& value, bool allowHex = true);
}  // namespace qel

#endif  // QEL_STANDIN_NUMBER_TEXT_H_
