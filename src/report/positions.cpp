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

TextPlaces::TextPlaces(std::string_view text) : text(text) {
  endsBefore.reserve(text.size() / blockSize + 1);
  for (std::size_t block = 0; block <= text.size(); block += blockSize) {
    endsBefore.push_back(lineEnds);
    lineEnds += lineEndsIn(block, std::min(block + blockSize, text.size()));
  }
}

bool TextPlaces::endsLine(std::size_t at) const {
  const char c = text[at];
  return c == '\n' || (c == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'));
}

std::size_t TextPlaces::lineEndsIn(std::size_t from, std::size_t to) const {
  std::size_t count = 0;
  for (std::size_t at = from; at < to; ++at) {
    if (endsLine(at)) ++count;
  }
  return count;
}

bool TextPlaces::holdsLineEnd(std::size_t from, std::size_t to) const {
  for (std::size_t at = from; at < to; ++at) {
    if (endsLine(at)) return true;
  }
  return false;
}

std::size_t TextPlaces::startOfLine(std::size_t line) const {
  if (line <= 1) return 0;
  // The block that holds the line end before the line, then that end within it.
  const std::size_t wanted = line - 1;
  const auto after = std::lower_bound(endsBefore.begin(), endsBefore.end(), wanted);
  const auto block = static_cast<std::size_t>(after - endsBefore.begin()) - 1;
  std::size_t seen = endsBefore[block];
  for (std::size_t at = block * blockSize; at < text.size(); ++at) {
    if (endsLine(at) && ++seen == wanted) return at + 1;
  }
  return text.size();
}

Place TextPlaces::placeOf(std::size_t offset) const {
  if (offset > text.size()) return {};
  std::size_t line = 0;
  std::size_t start = 0;
  std::size_t column = 1;
  if (last.line != 0 && last.offset <= offset && !holdsLineEnd(last.offset, offset)) {
    // On the line of the place before, counted on from it.
    line = last.line;
    start = last.offset;
    column = last.column;
  } else {
    const std::size_t block = offset / blockSize;
    line = 1 + endsBefore[block] + lineEndsIn(block * blockSize, offset);
    start = offset;
    while (start > 0 && !endsLine(start - 1)) --start;
    // A byte order mark is no character of the first line.
    if (line == 1 && offset >= byteOrderMark.size() && text.substr(0, 3) == byteOrderMark) {
      start = 3;
    }
  }
  // Whole characters up to the offset; the bytes of one that it cuts count one each, as the
  // characters of the text that ends at the offset.
  std::size_t at = start;
  while (at < offset) {
    const std::size_t length = characterLength(text.substr(at, 4));
    if (at + length > offset) break;
    at += length;
    ++column;
  }
  // A place inside the byte order mark is no place to count on from.
  if (line != 1 || at >= byteOrderMark.size() || text.substr(0, 3) != byteOrderMark) {
    last = {line, column, at};
  }
  return {line, column + characterCount(text.substr(at, offset - at)), offset};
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
  if (line == 0 || line > lineCount()) return {};
  std::size_t from = startOfLine(line);
  if (line == 1 && text.substr(0, 3) == byteOrderMark) from = 3;
  std::size_t to = from;
  while (to < text.size() && text[to] != '\n' && text[to] != '\r') ++to;
  if (start != nullptr) *start = from;
  return text.substr(from, to - from);
}

std::size_t TextPlaces::offsetOf(std::size_t line, std::size_t column) const {
  if (line == 0 || line > lineCount() || column == 0) return std::string::npos;
  std::size_t start = 0;
  const std::string_view shown = lineText(line, &start);
  const std::size_t at = offsetOfUnits(shown, column - 1, ColumnUnit::codePoint);
  if (at == shown.size() && characterCount(shown) + 1 < column) return std::string::npos;
  return start + at;
}
}  // namespace pmc_cfg_api
