#include "util/utf8_text.h"

namespace pmc_cfg_api {
namespace {
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The length of what starts `text` (not empty): a well-formed sequence, with `wellFormed` set
// and its code point in `codePoint`, or else the maximal subpart of an ill-formed one, at least
// one byte.
std::size_t readSequence(std::string_view text, char32_t& codePoint, bool& wellFormed) {
  const auto lead = static_cast<unsigned char>(text[0]);
  wellFormed = false;
  if (lead < 0x80) {
    wellFormed = true;
    codePoint = lead;
    return 1;
  }
  // The range of the first continuation byte is where the lead byte's restrictions live: it
  // rules out overlong forms (after E0 and F0), surrogates (after ED) and values above U+10FFFF
  // (after F4). The later continuation bytes are always 80..BF.
  std::size_t continuations = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;  // a continuation byte, C0, C1 or F5..FF: no sequence starts here
  }
  for (std::size_t index = 1; index <= continuations; ++index) {
    if (index == text.size()) return index;
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte < low || byte > high) return index;
    value = (value << 6) | (byte & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  wellFormed = true;
  codePoint = value;
  return continuations + 1;
}
}  // namespace

std::size_t decodeUtf8(std::string_view text, char32_t& codePoint) {
  if (text.empty()) return 0;
  char32_t value = 0;
  bool wellFormed = false;
  const std::size_t length = readSequence(text, value, wellFormed);
  if (!wellFormed) return 0;
  codePoint = value;
  return length;
}

std::string repairUtf8(std::string_view text) {
  std::string repaired;
  repaired.reserve(text.size());
  while (!text.empty()) {
    char32_t codePoint = 0;
    bool wellFormed = false;
    const std::size_t length = readSequence(text, codePoint, wellFormed);
    if (wellFormed) {
      repaired.append(text.data(), length);
    } else {
      repaired.append(replacementCharacter);
    }
    text.remove_prefix(length);
  }
  return repaired;
}
}  // namespace pmc_cfg_api
