#include "tools/render/control_escape.h"

#include <cstddef>

namespace pmc_harness {
namespace {
constexpr char hexDigits[] = "0123456789abcdef";

// Appends `value` as two lower-case hexadecimal digits.
void appendHex(std::string& text, unsigned char value) {
  text += hexDigits[value >> 4];
  text += hexDigits[value & 0xF];
}
}  // namespace

std::string escapeControls(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      escaped += "\\x";
      appendHex(escaped, byte);
      continue;
    }
    // C2 is always the lead byte of a two-byte sequence, never a continuation byte, so a C2
    // followed by 80..9F is the C1 control a UTF-8 terminal decodes, whatever comes before it.
    if (byte == 0xC2 && index + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[index + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        escaped += "\\u00";
        appendHex(escaped, next);
        ++index;
        continue;
      }
    }
    escaped += text[index];
  }
  return escaped;
}
}  // namespace pmc_harness
