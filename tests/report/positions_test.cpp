// The one column rule of every report: lines, columns in characters and byte offsets of a text,
// and the columns in UTF-16 units and bytes that a language server's client counts in.
#include "report/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {
using pmc_cfg_api::ColumnUnit;
using pmc_cfg_api::Place;
using pmc_cfg_api::TextPlaces;

TEST(PositionsTest, EachOffsetHasItsLineAndColumnInCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t offset;
    std::size_t line, column;
  };
  const Case cases[] = {
      {"ASCII", "<a b=\"c\"/>", 3, 1, 4},
      {"the text's start", "<a/>", 0, 1, 1},
      {"the text's end is a place", "<a/>", 4, 1, 5},
      {"two, three and four bytes are one character each", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x",
       9, 1, 4},
      {"a byte order mark is no character", "\xEF\xBB\xBF<a/>", 4, 1, 2},
      {"a byte order mark: its end is the first column", "\xEF\xBB\xBF<a/>", 3, 1, 1},
      {"LF", "a\n<b/>", 3, 2, 2},
      {"CRLF is one line end", "a\r\n<b/>", 4, 2, 2},
      {"a lone CR", "a\r\r<b/>", 4, 3, 2},
      {"a tab is one character", "\t\t<b/>", 3, 1, 4},
      {"a byte of no UTF-8 sequence is one character", "\xFF\xC3<b/>", 3, 1, 4},
      {"a truncated sequence: each byte one", "\xE2\x82<b/>", 2, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextPlaces places(c.text);
    const Place place = places.placeOf(c.offset);
    EXPECT_EQ(place.line, c.line);
    EXPECT_EQ(place.column, c.column);
    EXPECT_EQ(place.offset, c.offset);
    EXPECT_EQ(places.offsetOf(c.line, c.column), c.offset);
  }
}

TEST(PositionsTest, RangesSpanLinesAndPlacesTheTextLacksAreUnknown) {
  const TextPlaces places("ab\ncd");
  EXPECT_EQ(places.placeOf(6).line, 0u);
  EXPECT_EQ(places.offsetOf(0, 1), std::string::npos);
  EXPECT_EQ(places.offsetOf(1, 0), std::string::npos);
  EXPECT_EQ(places.offsetOf(1, 3), 2u);  // the line's end
  EXPECT_EQ(places.offsetOf(1, 4), std::string::npos);
  EXPECT_EQ(places.offsetOf(3, 1), std::string::npos);
  EXPECT_EQ(places.lineText(2), "cd");
  const pmc_cfg_api::Range within = places.rangeOf(0, 2);
  const pmc_cfg_api::Range across = places.rangeOf(1, 4);
  EXPECT_EQ(within.end.line * 100 + within.end.column, 103u);
  EXPECT_EQ(across.start.line * 100 + across.start.column, 102u);
  EXPECT_EQ(across.end.line * 100 + across.end.column, 202u);
  EXPECT_EQ(places.lineText(3), "");
}

// The place of `offset` as the rule states it, counted from the text's start.
Place placeCounted(const std::string& text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 && offset >= 3 ? 3 : 0;
  for (std::size_t i = 0; i < offset; ++i) {
    const bool end =
        text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    if (end) {
      ++line;
      start = i + 1;
    }
  }
  return {line,
          1 + pmc_cfg_api::characterCount(std::string_view(text).substr(start, offset - start)),
          offset};
}

TEST(PositionsTest, PlacesInAnyOrderAgreeWithCountingFromTheStart) {
  // Long lines, line ends of every kind and characters of every length, over many blocks and
  // across their bounds, placed forwards, backwards and leaping.
  std::string text = "\xEF\xBB\xBF";
  const char* const parts[] = {
      "ab", "\r\n", "\xC3\xA9", "\r", "\xE2\x82\xAC", "\n", "\xF0\x9F\x98\x80", "\xE2\x82", "\t"};
  for (std::size_t i = 0; text.size() < 5 * TextPlaces::blockSize; ++i) {
    text += parts[(i * 7 + i / 5) % 9];
    if (i % 3 == 0) text += std::string(i % 200, 'x');
  }
  std::vector<std::size_t> order;
  for (std::size_t at = 0; at <= text.size(); ++at) order.push_back(at);
  for (std::size_t at = text.size() + 1; at-- > 0;) order.push_back(at);
  for (std::size_t i = 0; i <= text.size(); ++i) order.push_back(i * 7919 % (text.size() + 1));
  const TextPlaces places(text);
  for (const std::size_t at : order) {
    SCOPED_TRACE(at);
    const Place expected = placeCounted(text, at);
    const Place place = places.placeOf(at);
    ASSERT_EQ(place.line, expected.line);
    ASSERT_EQ(place.column, expected.column);
  }
  std::size_t start = 0;
  EXPECT_EQ(places.lineCount(), placeCounted(text, text.size()).line);
  for (std::size_t line = 1; line <= places.lineCount(); ++line) {
    SCOPED_TRACE(line);
    const std::string_view shown = places.lineText(line, &start);
    ASSERT_EQ(placeCounted(text, start).line, line);
    ASSERT_EQ(placeCounted(text, start).column, 1u);
    ASSERT_EQ(shown.find_first_of("\r\n"), std::string_view::npos);
    const std::size_t end = start + shown.size();
    ASSERT_TRUE(end == text.size() || text[end] == '\r' || text[end] == '\n');
  }
}

TEST(PositionsTest, ColumnsConvertToUtf16UnitsAndBytes) {
  struct Case {
    const char* what;
    std::string line;
    std::size_t codePoints, utf16, utf8;
  };
  const Case cases[] = {
      {"ASCII", "ab", 2, 2, 2},
      {"two and three bytes: one unit of UTF-16", "\xC3\xA9\xE2\x82\xAC", 2, 2, 5},
      {"beyond U+FFFF: a surrogate pair", "\xF0\x9F\x98\x80", 1, 2, 4},
      {"a stray byte: one of each", "\x80", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pmc_cfg_api::characterCount(c.line), c.codePoints);
    EXPECT_EQ(pmc_cfg_api::unitCount(c.line, ColumnUnit::utf16), c.utf16);
    EXPECT_EQ(pmc_cfg_api::unitCount(c.line, ColumnUnit::utf8), c.utf8);
    const std::string line = c.line + "x";
    for (const ColumnUnit unit : {ColumnUnit::codePoint, ColumnUnit::utf16, ColumnUnit::utf8}) {
      EXPECT_EQ(pmc_cfg_api::offsetOfUnits(line, pmc_cfg_api::unitCount(c.line, unit), unit),
                c.line.size());
    }
  }
  // A count that ends inside a character stands at its start; one past the line, at its end.
  EXPECT_EQ(pmc_cfg_api::offsetOfUnits("\xF0\x9F\x98\x80x", 1, ColumnUnit::utf16), 0u);
  EXPECT_EQ(pmc_cfg_api::offsetOfUnits("\xC3\xA9x", 1, ColumnUnit::utf8), 0u);
  EXPECT_EQ(pmc_cfg_api::offsetOfUnits("ab", 9, ColumnUnit::codePoint), 2u);
}
}  // namespace
