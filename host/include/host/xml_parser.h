#ifndef QEL_STANDIN_XML_PARSER_H_
#define QEL_STANDIN_XML_PARSER_H_

#include <pugixml.hpp>
#include <string>

#include "host/host_export.h"

namespace qel {
class OpenXmlDocument;  // an open document and where it came from

// Reads one XML file. The document lives as long as the parser; node handles taken from it
// must not outlive it. One parser is used by one thread at a time; parsers in different threads
// may open, close and describe at once (the record of open documents is guarded).
class QEL_STANDIN_EXPORT XmlParser {
 public:
  XmlParser();
  virtual ~XmlParser();
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // Reads and parses the file at `path` ('\' separates on every platform). Answers false for a
  // missing, unreadable or malformed file, and for anything that is not a regular file (a
  // directory, a device, a pipe); the parser then holds no document. What is not a regular file
  // is refused as soon as it is opened, never read, so a pipe without a writer does not block.
  bool Open(const std::string& path);
  // The document's root element; an empty handle when nothing is open.
  pugi::xml_node top_node();

  // The attribute's value, or the empty text when the node has no such attribute.
  static std::string getAttribute(pugi::xml_node_iterator& node, std::string name);
  static std::string getAttribute(const pugi::xml_node& node, std::string name);

  // Stand-in only: "file:line" of a node of a document that an open parser holds, for messages; for
  // any other node the text "<xml>". Each call costs a search among the document's line starts,
  // which are found once, when the file is opened.
  static std::string describeLocation(const pugi::xml_node& node);
  // Stand-in only: the path of the file whose open document holds the node, as it was given to
  // `Open`; for any other node the text "<xml>".
  static std::string describeFile(const pugi::xml_node& node);

 private:
  void close();

  OpenXmlDocument* document = nullptr;  // owned
};
}  // namespace qel

#endif  // QEL_STANDIN_XML_PARSER_H_
