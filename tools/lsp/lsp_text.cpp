#include "tools/lsp/lsp_text.h"

#include <algorithm>

#include "report/positions.h"
#include "util/utf8_text.h"

namespace pmc_harness::lsp {
namespace {
// How many units the character at `at` takes, and its length in bytes, as the check's columns
// count characters.
std::size_t unitsAt(std::string_view line, std::size_t at, Encoding encoding, std::size_t& bytes) {
  const std::string_view character = line.substr(at, pmc_cfg_api::characterLength(line.substr(at)));
  bytes = character.size();
  return pmc_cfg_api::unitCount(character, encoding == Encoding::utf8
                                               ? pmc_cfg_api::ColumnUnit::utf8
                                               : pmc_cfg_api::ColumnUnit::utf16);
}

// The byte offset in `line` of character `column` (from 1), and its unit offset in `units`.
std::size_t offsetOfColumn(std::string_view line, std::size_t column, Encoding encoding,
                           std::size_t& units) {
  std::size_t at = 0;
  units = 0;
  for (std::size_t c = 1; c < column && at < line.size(); ++c) {
    std::size_t bytes = 0;
    units += unitsAt(line, at, encoding, bytes);
    at += bytes;
  }
  return at;
}

bool endsToken(char c) {
  return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '=' ||
         c == '/';
}

// Where the line after the one that holds `at` starts, or npos.
std::size_t nextLine(std::string_view text, std::size_t at) {
  const std::size_t cut = text.find_first_of("\r\n", at);
  if (cut == std::string_view::npos) return cut;
  return cut + (text[cut] == '\r' && cut + 1 < text.size() && text[cut + 1] == '\n' ? 2 : 1);
}
}  // namespace

std::string_view lineOf(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < line; ++n) {
    const std::size_t cut = text.find_first_of("\r\n", start);
    if (cut == std::string_view::npos) return {};
    start = cut + (text[cut] == '\r' && cut + 1 < text.size() && text[cut + 1] == '\n' ? 2 : 1);
  }
  if (start > text.size()) return {};
  const std::size_t cut = text.find_first_of("\r\n", start);
  return text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
}

void problemRange(std::string_view text, std::size_t line, std::size_t column,
                  std::string_view replaces, Encoding encoding, Place& start, Place& end) {
  std::string_view shown = lineOf(text, line);
  // A byte order mark is no character of the first line.
  const bool marked = line == 1 && shown.substr(0, 3) == "\xEF\xBB\xBF";
  if (marked) shown.remove_prefix(3);
  start.line = end.line = line > 0 ? line - 1 : 0;
  std::size_t units = 0;
  std::size_t at = offsetOfColumn(shown, column > 0 ? column : 1, encoding, units);
  start.character = units;
  std::size_t stop = at;
  if (!replaces.empty() && shown.substr(at, replaces.size()) == replaces) {
    stop = at + replaces.size();
  } else {
    while (stop < shown.size() && !endsToken(shown[stop])) ++stop;
    if (stop == at && stop < shown.size()) {
      std::size_t bytes = 0;
      unitsAt(shown, stop, encoding, bytes);
      stop += bytes;
    }
  }
  while (at < stop) {
    std::size_t bytes = 0;
    units += unitsAt(shown, at, encoding, bytes);
    at += bytes;
  }
  end.character = units;
}

std::size_t offsetOfPlace(std::string_view text, const Place& place, Encoding encoding) {
  std::size_t at = 0;
  for (std::size_t line = 0; line < place.line; ++line) {
    at = nextLine(text, at);
    if (at == std::string_view::npos) return text.size();
  }
  const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
  const std::string_view shown = text.substr(at, end - at);
  std::size_t offset = 0;
  for (std::size_t units = 0; offset < shown.size();) {
    std::size_t bytes = 0;
    units += unitsAt(shown, offset, encoding, bytes);
    if (units > place.character) break;
    offset += bytes;
  }
  return at + offset;
}

Place placeOfOffset(std::string_view text, std::size_t offset, Encoding encoding) {
  Place place;
  std::size_t start = 0;
  for (std::size_t next = nextLine(text, 0); next != std::string_view::npos && next <= offset;
       next = nextLine(text, next)) {
    start = next;
    ++place.line;
  }
  const std::string_view shown = text.substr(start, std::min(offset, text.size()) - start);
  for (std::size_t at = 0; at < shown.size();) {
    std::size_t bytes = 0;
    place.character += unitsAt(shown, at, encoding, bytes);
    at += bytes;
  }
  return place;
}

}  // namespace pmc_harness::lsp
