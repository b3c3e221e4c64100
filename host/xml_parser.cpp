#include "host/xml_parser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "host/native_path.h"

namespace qel {
namespace {
// Open documents by their root, so that messages about a node can name its file and line.
struct DocumentSource {
  std::string path;
  const std::string* text;
};
std::map<const void*, DocumentSource>& documentSources() {
  static std::map<const void*, DocumentSource> sources;
  return sources;
}
}  // namespace

XmlParser::XmlParser() = default;

XmlParser::~XmlParser() {
  if (document) documentSources().erase(document->internal_object());
}

bool XmlParser::Open(const std::string& path) {
  if (document) documentSources().erase(document->internal_object());
  document.reset();
  text.clear();
  filePath = path;

  // A device, a pipe or a directory is no XML file: reading /dev/zero or a pipe would not end.
  const std::string native = nativePath(path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(native, error)) return false;
  std::ifstream file(native, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return false;
  text = content.str();

  auto parsed = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result =
      parsed->load_buffer(text.data(), text.size(), pugi::parse_default);
  if (!result) {
    text.clear();
    return false;
  }
  document = std::move(parsed);
  documentSources()[document->internal_object()] = DocumentSource{filePath, &text};
  return true;
}

pugi::xml_node XmlParser::top_node() {
  return document ? document->document_element() : pugi::xml_node();
}

std::string XmlParser::getAttribute(pugi::xml_node_iterator& node, std::string name) {
  return node->attribute(name.c_str()).value();
}

std::string XmlParser::getAttribute(const pugi::xml_node& node, std::string name) {
  return node.attribute(name.c_str()).value();
}

std::string XmlParser::describeLocation(const pugi::xml_node& node) {
  const auto found = documentSources().find(node.root().internal_object());
  if (found == documentSources().end()) return "<xml>";
  const std::ptrdiff_t offset = node.offset_debug();
  const std::string& content = *found->second.text;
  std::ostringstream location;
  location << found->second.path;
  if (offset >= 0 && static_cast<std::size_t>(offset) <= content.size()) {
    location << ':' << 1 + std::count(content.begin(), content.begin() + offset, '\n');
  }
  return location.str();
}
}  // namespace qel
