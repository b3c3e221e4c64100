#ifndef PMC_CFG_API_SRC_REPORT_POSITIONS_H_
#define PMC_CFG_API_SRC_REPORT_POSITIONS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where things stand in a file, counted by the one rule that every report of the check uses: the
// reader, the gcc lines, SARIF and the language server. Lines end at LF, CRLF or a lone CR and
// count from 1. A column counts characters from 1: a well-formed UTF-8 sequence is one character
// (one Unicode code point), and so is every byte that is part of none; a tab is one character
// like any other; the byte order mark that may open a file is no character of its first line.
namespace pmc_cfg_api {
// A place in a file: line and column from 1 (0 when unknown), and the byte offset from 0.
struct Place {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t offset = 0;
};

// The text from `start` up to, not including, `end`; empty when the two are the same place.
struct Range {
  Place start;
  Place end;
};

// A change of a file: the bytes of `range` become `text`.
struct Edit {
  Range range;
  std::string text;
};

// The units in which a column may be counted: code points (the check's columns), UTF-16 code
// units (the language server protocol's default: two for a code point beyond U+FFFF) or bytes.
enum class ColumnUnit { codePoint, utf16, utf8 };

// The length in bytes of the character that starts `text`: its well-formed UTF-8 sequence, or 1
// for a byte that starts none; 0 when `text` is empty.
std::size_t characterLength(std::string_view text);
// How many characters `text` holds.
std::size_t characterCount(std::string_view text);
// How many `unit`s the characters of `text` take.
std::size_t unitCount(std::string_view text, ColumnUnit unit);
// The byte offset in `line` (the text of one line, its end left out) after the characters that
// take `units` of `unit` (from 0): the start of a character that the count ends inside, and the
// line's end for a count past it.
std::size_t offsetOfUnits(std::string_view line, std::size_t units, ColumnUnit unit);

// The places of one text. Borrows `text`, which outlives the object and stays unchanged. The
// object keeps no entry per line: for every block of `blockSize` bytes, how many line ends come
// before it, so that its memory is a small part of the text's whatever the text holds. Places
// asked for in the order of the text cost one walk of it: each counts on from the one before
// when both stand on one line. One thread at a time uses an object, which remembers that place.
class TextPlaces {
 public:
  explicit TextPlaces(std::string_view text);

  // The place of byte `offset`; a place of line 0 for an offset past the text's end.
  Place placeOf(std::size_t offset) const;
  // The byte offset of `column` of `line`; std::string::npos when the text has no such line or
  // the line is shorter (its end, one past its last character, is a column of the line).
  std::size_t offsetOf(std::size_t line, std::size_t column) const;
  // The text of `line` (from 1), its end left out, and for the first line its byte order mark;
  // empty past the last line. `start` receives the offset where it starts.
  std::string_view lineText(std::size_t line, std::size_t* start = nullptr) const;
  // The range from byte `start` to byte `end`, no later than it.
  Range rangeOf(std::size_t start, std::size_t end) const;
  // How many lines the text has: one more than its line ends.
  std::size_t lineCount() const { return lineEnds + 1; }

  static constexpr std::size_t blockSize = 1024;

 private:
  // Whether the byte at `at` ends a line: a LF, or a CR that no LF follows.
  bool endsLine(std::size_t at) const;
  // How many line ends the bytes from `from` up to `to` hold.
  std::size_t lineEndsIn(std::size_t from, std::size_t to) const;
  // Whether the bytes from `from` up to `to` hold a line end; stops at the first.
  bool holdsLineEnd(std::size_t from, std::size_t to) const;
  // The offset where `line` (from 1, at most lineCount()) starts, its byte order mark included.
  std::size_t startOfLine(std::size_t line) const;

  std::string_view text;
  std::vector<std::size_t> endsBefore;  // per block: the line ends before its first byte
  std::size_t lineEnds = 0;
  // The last place counted: its line, column and offset, which starts a character.
  mutable Place last;
};
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_REPORT_POSITIONS_H_
