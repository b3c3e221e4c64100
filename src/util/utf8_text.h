#ifndef PMC_CFG_API_SRC_UTIL_UTF8_TEXT_H_
#define PMC_CFG_API_SRC_UTIL_UTF8_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

// Well-formed UTF-8, by Unicode's table of well-formed byte sequences: no overlong form, no
// UTF-16 surrogate (U+D800..U+DFFF), nothing above U+10FFFF.
namespace pmc_cfg_api {
// The length of the well-formed sequence at the front of `text`, with its code point in
// `codePoint`; 0, leaving `codePoint` alone, when the front is no such sequence or `text` is
// empty.
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint);

// Answers `text` with every maximal subpart of an ill-formed sequence replaced by one U+FFFD, the
// replacement that decoders such as Python's errors="replace" make: a byte that cannot start a
// sequence, or a start byte with fewer of its continuation bytes than it needs, is one subpart
// each. Well-formed text, the zero character included, comes back unchanged.
std::string repairUtf8(std::string_view text);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_UTF8_TEXT_H_
