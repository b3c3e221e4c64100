#include "report/positions.h"

#include <algorithm>

#include "util/utf8_text.h"

namespace pmc_cfg_api {
namespace {
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// How many `unit`s the character of `length` bytes whose code point is `codePoint` takes.
std::size_t unitsOf(std::size_t length, char32_t codePoint, ColumnUnit unit) {
  switch (unit) {
    case ColumnUnit::utf8:
      return length;
    case ColumnUnit::utf16:
      return codePoint > 0xFFFF ? 2 : 1;
    case ColumnUnit::codePoint:
      break;
  }
  return 1;
}

// The length of the character that starts `text` (not empty), with its code point, U+FFFD for a
// byte that starts no well-formed sequence.
std::size_t readCharacter(std::string_view text, char32_t& codePoint) {
  const std::size_t length = decodeUtf8(text, codePoint);
  if (length != 0) return length;
  codePoint = 0xFFFD;
  return 1;
}
}  // namespace

std::size_t characterLength(std::string_view text) {
  if (text.empty()) return 0;
  char32_t codePoint = 0;
  return readCharacter(text, codePoint);
}

std::size_t characterCount(std::string_view text) { return unitCount(text, ColumnUnit::codePoint); }

std::size_t unitCount(std::string_view text, ColumnUnit unit) {
  std::size_t units = 0;
  while (!text.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = readCharacter(text, codePoint);
    units += unitsOf(length, codePoint, unit);
    text.remove_prefix(length);
  }
  return units;
}

std::size_t offsetOfUnits(std::string_view line, std::size_t units, ColumnUnit unit) {
  std::size_t at = 0;
  for (std::size_t counted = 0; at < line.size();) {
    char32_t codePoint = 0;
    const std::size_t length = readCharacter(line.substr(at), codePoint);
    counted += unitsOf(length, codePoint, unit);
    if (counted > units) break;
    at += length;
  }
  return at;
}

TextPlaces::TextPlaces(std::string_view text) : text(text), lineStarts{0} {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      lineStarts.push_back(i + 1);
    }
  }
}

Place TextPlaces::placeOf(std::size_t offset) const {
  if (offset > text.size()) return {};
  const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  const auto line = static_cast<std::size_t>(next - lineStarts.begin());
  std::size_t start = lineStarts[line - 1];
  // A byte order mark is no character of the first line.
  if (line == 1 && offset >= byteOrderMark.size() && text.substr(0, 3) == byteOrderMark) start = 3;
  return {line, 1 + characterCount(text.substr(start, offset - start)), offset};
}

Range TextPlaces::rangeOf(std::size_t start, std::size_t end) const {
  const Place first = placeOf(start);
  if (first.line == 0 || end < start || end > text.size()) return {first, placeOf(end)};
  // Within one line the end counts on from the start, so that a range on a long line costs one
  // walk of it, not two.
  const std::string_view between = text.substr(start, end - start);
  if (between.find_first_of("\r\n") != std::string_view::npos) return {first, placeOf(end)};
  return {first, {first.line, first.column + characterCount(between), end}};
}

std::string_view TextPlaces::lineText(std::size_t line, std::size_t* start) const {
  if (line == 0 || line > lineStarts.size()) return {};
  std::size_t from = lineStarts[line - 1];
  if (line == 1 && text.substr(0, 3) == byteOrderMark) from = 3;
  std::size_t to = line < lineStarts.size() ? lineStarts[line] : text.size();
  while (to > from && (text[to - 1] == '\n' || text[to - 1] == '\r')) --to;
  if (start != nullptr) *start = from;
  return text.substr(from, to - from);
}

std::size_t TextPlaces::offsetOf(std::size_t line, std::size_t column) const {
  if (line == 0 || line > lineStarts.size() || column == 0) return std::string::npos;
  std::size_t start = 0;
  const std::string_view shown = lineText(line, &start);
  const std::size_t at = offsetOfUnits(shown, column - 1, ColumnUnit::codePoint);
  if (at == shown.size() && characterCount(shown) + 1 < column) return std::string::npos;
  return start + at;
}
}  // namespace pmc_cfg_api
