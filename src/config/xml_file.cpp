#include "config/xml_file.h"

#include <algorithm>

namespace pmc_cfg_api::config {
namespace {
// The offsets at which the lines of `text` start, from 0 on.
std::vector<std::size_t> findLineStarts(const std::string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      starts.push_back(i + 1);
    }
  }
  return starts;
}

bool isDigit(char c, bool hex) {
  return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Whether `raw`, a value as written, holds "&#0;", "&#x0;" or one of them with more zeros.
bool holdsNulReference(std::string_view raw) {
  for (std::size_t at = raw.find("&#"); at != std::string_view::npos; at = raw.find("&#", at + 1)) {
    std::size_t i = at + 2;
    const bool hex = i < raw.size() && (raw[i] == 'x' || raw[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    bool zero = true;
    for (; i < raw.size() && isDigit(raw[i], hex); ++i) zero = zero && raw[i] == '0';
    if (i > digits && zero && i < raw.size() && raw[i] == ';') return true;
  }
  return false;
}
}  // namespace

FileRead XmlFile::load(const std::string& path, const std::string* inPlace) {
  std::string reason;
  FileRead read = FileRead::read;
  if (inPlace != nullptr) {
    text = *inPlace;
  } else {
    read = readFileText(path, text, reason);
  }
  if (read != FileRead::read) {
    problemText = reason;
    return read;
  }
  lineStarts = findLineStarts(text);
  const pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), pugi::parse_default);
  parsedOk = static_cast<bool>(result);
  if (!parsedOk) {
    problemText = result.description();
    failedAt = positionOf(result.offset);
    return read;
  }
  const pugi::xml_node root = top();
  const std::ptrdiff_t rootOffset = root.offset_debug();
  if (root && rootOffset >= 0) base = root.name() - rootOffset;
  return read;
}

std::ptrdiff_t XmlFile::offsetOf(const char* pointer) const {
  if (base == nullptr || pointer == nullptr) return -1;
  // Compared as addresses: a pointer outside the parser's copy says nothing of the text.
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  const auto start = reinterpret_cast<std::uintptr_t>(base);
  if (address < start || address - start >= text.size()) return -1;
  return static_cast<std::ptrdiff_t>(address - start);
}

Position XmlFile::positionOf(std::ptrdiff_t offset) const {
  if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) return {};
  const auto at = static_cast<std::size_t>(offset);
  const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), at);
  const std::size_t line = static_cast<std::size_t>(next - lineStarts.begin());
  // A byte order mark is no character of the first line.
  const bool marked = line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 && at >= 3;
  const std::size_t start = marked ? 3 : lineStarts[line - 1];
  std::size_t column = 1;
  for (std::size_t i = start; i < at; ++i) {
    // Each byte that starts a character counts; continuation bytes do not.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return {line, column};
}

Position XmlFile::at(const pugi::xml_node& node) const {
  std::ptrdiff_t offset = node.offset_debug();
  if (offset < 0) return {};
  if (node.type() == pugi::node_pcdata) {
    // Text starts where the markup before it ends; it stands where its first visible byte does.
    const std::size_t visible = text.find_first_not_of(" \t\r\n", static_cast<std::size_t>(offset));
    if (visible != std::string::npos) offset = static_cast<std::ptrdiff_t>(visible);
  }
  return positionOf(offset);
}

Position XmlFile::at(const pugi::xml_attribute& attribute) const {
  return positionOf(offsetOf(attribute.name()));
}

Position XmlFile::valueAt(const pugi::xml_attribute& attribute) const {
  const std::ptrdiff_t offset = offsetOf(attribute.value());
  return offset >= 0 ? positionOf(offset) : at(attribute);
}

bool XmlFile::valueHoldsNul(const pugi::xml_attribute& attribute) const {
  const std::ptrdiff_t offset = offsetOf(attribute.value());
  if (offset <= 0) return false;
  const char quote = text[static_cast<std::size_t>(offset) - 1];
  if (quote != '"' && quote != '\'') return false;
  const std::size_t end = text.find(quote, static_cast<std::size_t>(offset));
  if (end == std::string::npos) return false;
  const std::string_view raw(text.data() + offset, end - static_cast<std::size_t>(offset));
  return raw.find('&') != std::string_view::npos && holdsNulReference(raw);
}
}  // namespace pmc_cfg_api::config
