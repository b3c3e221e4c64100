#include "tools/render/control_escape.h"

#include <cstddef>

#include "util/utf8_text.h"

namespace pmc_harness {
namespace {
constexpr char hexDigits[] = "0123456789abcdef";

// Appends `value` as two lower-case hexadecimal digits.
void appendHex(std::string& text, unsigned char value) {
  text += hexDigits[value >> 4];
  text += hexDigits[value & 0xF];
}

// The characters that reorder what a terminal shows after them (the bidirectional formatting
// characters, which can make a line read otherwise than it is) or end a line (U+2028, U+2029).
bool reordersOrBreaks(char32_t codePoint) {
  return codePoint == 0x061C || codePoint == 0x200E || codePoint == 0x200F ||
         (codePoint >= 0x202A && codePoint <= 0x202E) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0x2028 || codePoint == 0x2029;
}
}  // namespace

std::string escapeControls(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  std::size_t index = 0;
  bool inSequence = false;  // the bytes since the last character belong to a cut sequence
  while (index < text.size()) {
    char32_t codePoint = 0;
    const std::size_t length = pmc_cfg_api::decodeUtf8(text.substr(index), codePoint);
    if (length == 0) {
      // A byte of no well-formed sequence: a UTF-8 terminal shows a replacement character, but
      // one that takes bytes 80..9F as 8-bit controls acts on a lone one (9B is CSI). Within a
      // cut sequence such a byte is the rest of a character, and stays.
      const auto byte = static_cast<unsigned char>(text[index]);
      if (byte >= 0x80 && byte <= 0x9F && !inSequence) {
        escaped += "\\x";
        appendHex(escaped, byte);
      } else {
        escaped += text[index];
      }
      inSequence = (byte >= 0xC2 && byte <= 0xF4) || (inSequence && byte >= 0x80 && byte <= 0xBF);
      ++index;
      continue;
    }
    inSequence = false;
    if ((codePoint < 0x20 && codePoint != '\t') || codePoint == 0x7F) {
      escaped += "\\x";
      appendHex(escaped, static_cast<unsigned char>(codePoint));
    } else if ((codePoint >= 0x80 && codePoint <= 0x9F) || reordersOrBreaks(codePoint)) {
      escaped += "\\u";
      appendHex(escaped, static_cast<unsigned char>(codePoint >> 8));
      appendHex(escaped, static_cast<unsigned char>(codePoint & 0xFF));
    } else {
      escaped.append(text.substr(index, length));
    }
    index += length;
  }
  return escaped;
}
}  // namespace pmc_harness
