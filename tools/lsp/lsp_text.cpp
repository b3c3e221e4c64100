#include "tools/lsp/lsp_text.h"

#include <algorithm>

#include "report/positions.h"

namespace pmc_harness::lsp {
namespace {
pmc_cfg_api::ColumnUnit unitOf(Encoding encoding) {
  return encoding == Encoding::utf8 ? pmc_cfg_api::ColumnUnit::utf8
                                    : pmc_cfg_api::ColumnUnit::utf16;
}

bool endsToken(char c) {
  return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '=' ||
         c == '/';
}
}  // namespace

std::string_view lineOf(std::string_view text, std::size_t line) {
  return pmc_cfg_api::TextPlaces(text).lineText(line);
}

void problemRange(std::string_view text, std::size_t line, std::size_t column,
                  std::string_view replaces, Encoding encoding, Place& start, Place& end) {
  const std::string_view shown = pmc_cfg_api::TextPlaces(text).lineText(line);
  start.line = end.line = line > 0 ? line - 1 : 0;
  const std::size_t at = pmc_cfg_api::offsetOfUnits(shown, column > 0 ? column - 1 : 0,
                                                    pmc_cfg_api::ColumnUnit::codePoint);
  std::size_t stop = at;
  if (!replaces.empty() && shown.substr(at, replaces.size()) == replaces) {
    stop = at + replaces.size();
  } else {
    while (stop < shown.size() && !endsToken(shown[stop])) ++stop;
    if (stop == at) stop += pmc_cfg_api::characterLength(shown.substr(at));
  }
  start.character = pmc_cfg_api::unitCount(shown.substr(0, at), unitOf(encoding));
  end.character =
      start.character + pmc_cfg_api::unitCount(shown.substr(at, stop - at), unitOf(encoding));
}

Place placeOfOffset(const pmc_cfg_api::TextPlaces& places, std::size_t offset, Encoding encoding) {
  const pmc_cfg_api::Place place = places.placeOf(offset);
  if (place.line == 0) return {};
  std::size_t start = 0;
  const std::string_view shown = places.lineText(place.line, &start);
  Place placed;
  placed.line = place.line - 1;
  if (offset > start) {
    placed.character = pmc_cfg_api::unitCount(shown.substr(0, offset - start), unitOf(encoding));
  }
  return placed;
}

Place placeOfOffset(std::string_view text, std::size_t offset, Encoding encoding) {
  return placeOfOffset(pmc_cfg_api::TextPlaces(text), std::min(offset, text.size()), encoding);
}

std::size_t offsetOfPlace(std::string_view text, const Place& place, Encoding encoding) {
  const pmc_cfg_api::TextPlaces places(text);
  if (place.line >= places.lineCount()) return text.size();
  std::size_t start = 0;
  const std::string_view shown = places.lineText(place.line + 1, &start);
  return start + pmc_cfg_api::offsetOfUnits(shown, place.character, unitOf(encoding));
}
}  // namespace pmc_harness::lsp
