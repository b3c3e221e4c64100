#ifndef PMC_CFG_API_SRC_CONFIG_XML_FILE_H_
#define PMC_CFG_API_SRC_CONFIG_XML_FILE_H_

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "util/file_text.h"

namespace pmc_cfg_api::config {
// Where something stands in a file: line and column from 1, the column counted in characters
// (UTF-8 code points); 0 when unknown.
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

// One configuration file as the check reads it: opened and read once, its line starts taken in
// one pass, then parsed as the host parses it (pugixml's defaults). Lines end at LF, CRLF or a
// lone CR. The text and the document live as long as the object, which lives while its file is
// being read.
class XmlFile {
 public:
  // Reads and parses the file at `path` (native separators), or `inPlace` instead of its bytes
  // when that is not null (a text the editor holds unsaved). What was found: `read` with a
  // document, or why there is none; `problem` says why in words ("is a directory", the parser's
  // reason) and `at` where the parser stopped.
  FileRead load(const std::string& path, const std::string* inPlace = nullptr);
  bool parsed() const { return parsedOk; }
  const std::string& problem() const { return problemText; }
  Position problemAt() const { return failedAt; }

  // The document's root element; empty when there is none.
  pugi::xml_node top() const { return document.document_element(); }

  Position at(const pugi::xml_node& node) const;
  Position at(const pugi::xml_attribute& attribute) const;
  Position valueAt(const pugi::xml_attribute& attribute) const;
  // Whether the attribute's value, as written, holds a character reference to U+0000, which
  // ends the value that a reader sees.
  bool valueHoldsNul(const pugi::xml_attribute& attribute) const;

 private:
  // The offset in the text of `pointer`, a name or value of the document; -1 when it lies
  // outside (a value the parser did not take from the text).
  std::ptrdiff_t offsetOf(const char* pointer) const;
  Position positionOf(std::ptrdiff_t offset) const;

  std::string text;
  std::vector<std::size_t> lineStarts;
  pugi::xml_document document;
  const char* base = nullptr;  // where the parser's copy of the text begins
  bool parsedOk = false;
  std::string problemText;
  Position failedAt;
};
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_XML_FILE_H_
