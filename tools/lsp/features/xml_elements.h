#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_XML_ELEMENTS_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_XML_ELEMENTS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The elements of an XML text with the byte ranges of their tags, names and values, for the
// outline and the edits of names: read leniently, as far as the text goes, so that a text being
// written still has its elements. Comments, CDATA sections, processing instructions and
// declarations hold none.
namespace pmc_harness::lsp {
struct XmlAttribute {
  std::string name;
  std::string value;  // as a reader sees it: its references replaced
  std::size_t nameStart = 0;
  std::size_t nameEnd = 0;
  // The value as written, between its quotes: bytes [valueStart, valueEnd).
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;
  char quote = '"';
};

struct XmlElement {
  static constexpr std::size_t noParent = std::string::npos;

  std::string name;
  std::size_t start = 0;    // its '<'
  std::size_t end = 0;      // past its end tag, or where an element left open stops
  std::size_t nameEnd = 0;  // past its name in the start tag, which starts at start + 1
  std::vector<XmlAttribute> attributes;
  std::size_t parent = noParent;      // the index of the element it stands in
  std::vector<std::size_t> children;  // their indices, in order

  // Its attribute `name`, or null.
  const XmlAttribute* attribute(std::string_view attributeName) const;
  // The value of its attribute `name`; empty when it has none.
  std::string value(std::string_view attributeName) const;
};

// The elements of `text` in the order their start tags stand.
std::vector<XmlElement> readXmlElements(const std::string& text);

// `value` as an attribute's value between `quote`s: '&', '<' and that quote written as
// references, every other byte as it is.
std::string escapeAttributeValue(std::string_view value, char quote);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_XML_ELEMENTS_H_
