/*
 * Parses with std::from_chars, which also reports overflow of 64 bits, and writes the result only
 * after the checks have passed.
 */
#include "host/number_text.h"

#include <charconv>
#include <system_error>

namespace qel {
bool parseNumber(std::string_view text, std::uint64_t limit, std::uint64_t& value, bool allowHex) {
  // "0x1F" drops its prefix and gives 31; a bare "0x" stays decimal, stops at the 'x' and fails.
  const bool hex =
      allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty()) return false;
  std::uint64_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed, hex ? 16 : 10);
  if (error != std::errc() || stop != end || parsed > limit) return false;
  value = parsed;
  return true;
}
}  // namespace qel
