#include "pmc/python_text.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pmc_cfg_api {
namespace {
// The code points first to last, both included.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "pmc/python_identifier_table.inc"

// Whether `codePoint` lies in one of `ranges`, which are sorted and do not overlap.
template <std::size_t count>
bool inRanges(const CodePointRange (&ranges)[count], char32_t codePoint) {
  const CodePointRange* after = std::upper_bound(
      std::begin(ranges), std::end(ranges), codePoint,
      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return after != std::begin(ranges) && codePoint <= std::prev(after)->last;
}

// The length of the well-formed UTF-8 sequence at the front of `text` (Unicode's table of
// well-formed byte sequences: no overlong form, no surrogate, nothing above U+10FFFF), with its
// code point in `codePoint`; 0, leaving `codePoint` alone, when the front is no such sequence or
// `text` is empty.
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The second byte's range is narrower after some leads: that is what rules out overlong forms,
  // surrogates and code points past U+10FFFF.
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned char low = i == 1 ? secondLow : 0x80;
    const unsigned char high = i == 1 ? secondHigh : 0xBF;
    if (byte < low || byte > high) return 0;
    value = (value << 6) | (byte & 0x3Fu);
  }
  codePoint = value;
  return length;
}
}  // namespace

bool isPythonIdentifier(std::string_view name) {
  if (name.empty()) return false;
  for (const char* keyword : pythonKeywords) {
    if (name == keyword) return false;
  }
  bool first = true;
  while (!name.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8(name, codePoint);
    if (length == 0) return false;
    const bool allowed = first ? inRanges(identifierStartRanges, codePoint)
                               : inRanges(identifierContinueRanges, codePoint);
    if (!allowed) return false;
    first = false;
    name.remove_prefix(length);
  }
  return true;
}

std::string pythonStringLiteral(std::string_view text) {
  std::string literal = "\"";
  while (!text.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8(text, codePoint);
    const auto byte = static_cast<unsigned char>(text.front());
    char escape[8];
    if (length == 0) {
      // Python decodes an undecodable byte of a file name so, one surrogate a byte, and encodes
      // it back to that byte when it opens the file.
      std::snprintf(escape, sizeof escape, "\\udc%02x", byte);
      literal += escape;
      text.remove_prefix(1);
      continue;
    }
    if (length > 1) {
      literal.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    switch (byte) {
      case '\\':
        literal += "\\\\";
        break;
      case '"':
        literal += "\\\"";
        break;
      case '\n':
        literal += "\\n";
        break;
      case '\r':
        literal += "\\r";
        break;
      case '\t':
        literal += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          std::snprintf(escape, sizeof escape, "\\x%02x", byte);
          literal += escape;
        } else {
          literal += static_cast<char>(byte);
        }
    }
    text.remove_prefix(1);
  }
  return literal + "\"";
}

#if defined(_WIN32)
bool pythonPathText(const std::string& path, std::string& text) {
  if (path.empty()) {
    text.clear();
    return true;
  }
  if (path.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int narrowLength = static_cast<int>(path.size());
  // Without MB_ERR_INVALID_CHARS a byte that is no character of the code page would silently
  // become a default character, and the script would name another directory.
  const int wideLength =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), narrowLength, nullptr, 0);
  if (wideLength <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), narrowLength, wide.data(),
                          wideLength) != wideLength) {
    return false;
  }
  const int utf8Length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (utf8Length <= 0) return false;
  std::string utf8(static_cast<std::size_t>(utf8Length), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), utf8Length, nullptr,
                          nullptr) != utf8Length) {
    return false;
  }
  text = std::move(utf8);
  return true;
}
#else
bool pythonPathText(const std::string& path, std::string& text) {
  text = path;
  return true;
}
#endif
}  // namespace pmc_cfg_api
