#ifndef PMC_CFG_API_SRC_CONFIG_XML_FILE_H_
#define PMC_CFG_API_SRC_CONFIG_XML_FILE_H_

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "report/positions.h"
#include "util/file_text.h"

namespace pmc_cfg_api::config {
// One configuration file as the check reads it: opened and read once, its line starts taken in
// one pass, then parsed as the host parses it (pugixml's defaults). Places are counted as
// positions.h says. The text and the document live as long as the object, which lives while its
// file is being read; the object is not copied, since its places borrow its text.
class XmlFile {
 public:
  // Reads and parses the file at `path` (native separators), or `inPlace` instead of its bytes
  // when that is not null (a text the editor holds unsaved). What was found: `read` with a
  // document, or why there is none; `problem` says why in words ("is a directory", the parser's
  // reason) and `at` where the parser stopped.
  XmlFile() = default;
  XmlFile(const XmlFile&) = delete;
  XmlFile& operator=(const XmlFile&) = delete;

  FileRead load(const std::string& path, const std::string* inPlace = nullptr);
  bool parsed() const { return parsedOk; }
  const std::string& problem() const { return problemText; }
  Range problemAt() const { return failedAt; }

  // The document's root element; empty when there is none.
  pugi::xml_node top() const { return document.document_element(); }

  // What the diagnostics of a node stand at: an element's name in its start tag, a text's
  // visible characters (its leading and trailing blanks left out), the start of anything else.
  // A range of line 0 when the node has no place in the text.
  Range at(const pugi::xml_node& node) const;
  // An attribute's name.
  Range at(const pugi::xml_attribute& attribute) const;
  // An attribute's value as written between its quotes, or its name when the value has no place
  // in the text (an empty one).
  Range valueAt(const pugi::xml_attribute& attribute) const;
  // Whether the file is in UTF-8 (or ASCII), so that the offsets of its places are offsets of
  // its bytes. A file in another encoding that the parser converts (UTF-16 or UTF-32 with or
  // without a byte order mark, or an ISO-8859-1 declaration) is read, and its places counted, in
  // its UTF-8 conversion: its lines and columns are right, but its offsets are not the file's,
  // so nothing offers an edit of it (namesOf and textOf answer nothing).
  bool rewritable() const { return *encoding == '\0'; }
  // The name of the file's encoding when it is not UTF-8 ("UTF-16LE", "ISO-8859-1"); else "".
  const char* encodingName() const { return encoding; }
  // The names of `element` that a new name replaces: the one of its start tag and the one of its
  // end tag, or only the first for an element that closes itself; empty when `element` is no
  // element of the text or its end tag is not found.
  std::vector<Range> namesOf(const pugi::xml_node& element) const;
  // The bytes of the text that `range` covers; empty for a file that is not rewritable.
  std::string_view textOf(const Range& range) const;
  // Whether the attribute's value, as written, holds a character reference to U+0000, which
  // ends the value that a reader sees.
  bool valueHoldsNul(const pugi::xml_attribute& attribute) const;
  // The text the document was parsed from: the file's bytes, or their UTF-8 conversion (see
  // rewritable); the offsets of the places count in it.
  const std::string& content() const { return text; }
  // The range from byte `start` of content() to byte `end`.
  Range rangeAt(std::size_t start, std::size_t end) const { return places.rangeOf(start, end); }

 private:
  // The offset in the text of `pointer`, a name or value of the document; -1 when it lies
  // outside (a value the parser did not take from the text).
  std::ptrdiff_t offsetOf(const char* pointer) const;
  Place placeOf(std::ptrdiff_t offset) const;
  Range rangeOf(std::ptrdiff_t start, std::size_t length) const;
  // Finds where the name of the end tag of the element whose start tag's name `name` starts at
  // `nameAt` starts: `endName`, npos for an element that closes itself. False when the text holds
  // no such end tag.
  bool findEndTag(std::size_t nameAt, std::string_view name, std::size_t& endName) const;

  std::string text;
  TextPlaces places{text};
  pugi::xml_document document;
  const char* base = nullptr;  // where the parser's copy of the text begins
  bool parsedOk = false;
  const char* encoding = "";  // see encodingName
  std::string problemText;
  Range failedAt;
};
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_XML_FILE_H_
