#ifndef PMC_CFG_API_TOOLS_LSP_LSP_TEXT_H_
#define PMC_CFG_API_TOOLS_LSP_LSP_TEXT_H_

#include <cstddef>
#include <string_view>

#include "report/positions.h"

// Positions as the language server's clients write them, counted through the check's one rule
// of places (report/positions.h) in the units that the client reads.
namespace pmc_harness::lsp {
// How a position's character counts: UTF-16 code units (the protocol's default) or bytes.
enum class Encoding { utf16, utf8 };

// A place in a document as the protocol has it: line and character from 0.
struct Place {
  std::size_t line = 0;
  std::size_t character = 0;
};

// The text of line `line` (from 1) of `text`, its end left out; lines end at LF, CRLF or a lone
// CR. Empty past the last line.
std::string_view lineOf(std::string_view text, std::size_t line);

// The range that a problem at `line`:`column` (from 1, the column in characters, as the check
// reports it) covers in `text`: from that column to the end of `replaces` when it is given and
// stands there, else to the end of the name or value there (a run of characters up to a space,
// quote, '<', '>', '=' or '/'), at least one character when the line has one.
void problemRange(std::string_view text, std::size_t line, std::size_t column,
                  std::string_view replaces, Encoding encoding, Place& start, Place& end);

// The byte offset in `text` of `place`, its character counted in `encoding`'s units: the line's
// end for a character past it, the text's end for a line past it.
std::size_t offsetOfPlace(std::string_view text, const Place& place, Encoding encoding);
// The place of byte `offset` of `text`, which is no later than the text's end.
Place placeOfOffset(std::string_view text, std::size_t offset, Encoding encoding);
// The same in the text that `places` holds, for many offsets of one text.
Place placeOfOffset(const pmc_cfg_api::TextPlaces& places, std::size_t offset, Encoding encoding);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_LSP_TEXT_H_
