#ifndef PMC_CFG_API_TOOLS_LSP_CURSOR_H_
#define PMC_CFG_API_TOOLS_LSP_CURSOR_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// What stands at a position of an XML text that an author is still writing: an element's name,
// an attribute's name or an attribute's value, and the elements around it. Read leniently, as
// far as the text goes: an unclosed tag or value is the one being written.
namespace pmc_harness::lsp {
struct Cursor {
  enum class Kind {
    text,            // between tags, or inside a comment, CDATA section or declaration
    elementName,     // the name of a start tag, or just after its '<'
    attributeName,   // an attribute's name, or a space in a start tag where one may stand
    attributeValue,  // inside an attribute's quoted value
    endTagName,      // the name of an end tag
  };
  Kind kind = Kind::text;
  // The elements open around the position, the outermost first; the tag of the position is not
  // among them.
  std::vector<std::string> parents;
  std::string element;    // the tag's name (elementName: as far as it is written)
  std::string attribute;  // attributeName: as far as it is written; attributeValue: whose value
  // Every attribute of the tag with its value, the one of the position among them.
  std::vector<std::pair<std::string, std::string>> attributes;
  // The name or value under the position: its bytes [wordStart, wordEnd).
  std::size_t wordStart = 0;
  std::size_t wordEnd = 0;
  // How many start tags of the same name came before this one in the text (elementName,
  // attributeName and attributeValue only).
  std::size_t sameNameBefore = 0;

  // The value of the tag's attribute `name`, or null.
  const std::string* value(const std::string& name) const;
};

// What stands at byte `offset` of `text`.
Cursor cursorAt(const std::string& text, std::size_t offset);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_CURSOR_H_
