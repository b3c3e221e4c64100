#ifndef PMC_HOST_XML_PARSER_H_
#define PMC_HOST_XML_PARSER_H_

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "host/host_export.h"

namespace qel {
// Reads one XML file. The document lives as long as the parser; node handles taken from it
// must not outlive it.
class PMC_HOST_EXPORT XmlParser {
 public:
  XmlParser();
  virtual ~XmlParser();
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // Reads and parses the file at `path` ('\' separates on every platform). Answers false for a
  // missing, unreadable or malformed file, and for anything that is not a regular file (a
  // directory, a device, a pipe); the parser then holds no document.
  bool Open(const std::string& path);
  // The document's root element; an empty handle when nothing is open.
  pugi::xml_node top_node();

  // The attribute's value, or the empty text when the node has no such attribute.
  static std::string getAttribute(pugi::xml_node_iterator& node, std::string name);
  static std::string getAttribute(const pugi::xml_node& node, std::string name);

  // "file:line" of a node of a document that an open parser holds, for messages; for any other
  // node the text "<xml>".
  static std::string describeLocation(const pugi::xml_node& node);

 private:
  std::string filePath;
  std::string text;
  std::unique_ptr<pugi::xml_document> document;
};
}  // namespace qel

#endif  // PMC_HOST_XML_PARSER_H_
