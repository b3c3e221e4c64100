#include "config/xml_file.h"

#include <cstdint>
#include <cstring>

namespace pmc_cfg_api::config {
namespace {
constexpr std::size_t none = std::string::npos;

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Whether the tag name `name` stands at `at`, whole: what follows it ends a tag's name.
bool nameStandsAt(std::string_view text, std::size_t at, std::string_view name) {
  if (!startsWith(text, at, name)) return false;
  const std::size_t after = at + name.size();
  return after == text.size() || std::string_view(" \t\r\n/>").find(text[after]) != none;
}

// The offset of the '>' that closes the tag whose name ends at `at`; quoted values may hold '>'.
std::size_t tagClose(std::string_view text, std::size_t at) {
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"' || c == '\'') {
      at = text.find(c, at + 1);
      if (at == none) return none;
    } else if (c == '>') {
      return at;
    }
  }
  return none;
}

// Where what starts at `at` with "<!", "<?" ends (one past it): a comment, a CDATA section, a
// processing instruction or a declaration; `none` when it starts no such thing or does not end.
std::size_t markupEnd(std::string_view text, std::size_t at) {
  const auto past = [&](std::string_view closing, std::size_t from) {
    const std::size_t found = text.find(closing, from);
    return found == none ? none : found + closing.size();
  };
  if (startsWith(text, at, "<!--")) return past("-->", at + 4);
  if (startsWith(text, at, "<![CDATA[")) return past("]]>", at + 9);
  if (startsWith(text, at, "<?")) return past("?>", at + 2);
  if (startsWith(text, at, "<!")) return past(">", at + 2);
  return none;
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

// The encodings that the parser converts to UTF-8 before it reads a text, by their names.
const char* nameOfEncoding(pugi::xml_encoding encoding) {
  switch (encoding) {
    case pugi::encoding_utf16_le:
      return "UTF-16LE";
    case pugi::encoding_utf16_be:
      return "UTF-16BE";
    case pugi::encoding_utf32_le:
      return "UTF-32LE";
    case pugi::encoding_utf32_be:
      return "UTF-32BE";
    case pugi::encoding_latin1:
      return "ISO-8859-1";
    default:
      return "";
  }
}

void appendUtf8(std::string& into, std::uint32_t code) {
  if (code < 0x80) {
    into += static_cast<char>(code);
  } else if (code < 0x800) {
    into += static_cast<char>(0xC0 | (code >> 6));
    into += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    into += static_cast<char>(0xE0 | (code >> 12));
    into += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    into += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    into += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    into += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    into += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    into += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::uint32_t unitAt(const std::string& bytes, std::size_t at, std::size_t size, bool big) {
  std::uint32_t unit = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + (big ? i : size - 1 - i)]);
    unit = (unit << 8) | byte;
  }
  return unit;
}

// `bytes` in UTF-8 as the parser converts them from `encoding`: a UTF-16 unit that is half of no
// pair is dropped, as are the bytes of a unit left incomplete at the end.
std::string toUtf8(const std::string& bytes, pugi::xml_encoding encoding) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  if (encoding == pugi::encoding_latin1) {
    for (const char byte : bytes) appendUtf8(text, static_cast<unsigned char>(byte));
    return text;
  }
  const bool wide = encoding == pugi::encoding_utf32_le || encoding == pugi::encoding_utf32_be;
  const bool big = encoding == pugi::encoding_utf16_be || encoding == pugi::encoding_utf32_be;
  const std::size_t size = wide ? 4 : 2;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    const std::uint32_t unit = unitAt(bytes, at, size, big);
    if (wide || unit < 0xD800 || unit > 0xDFFF) {
      appendUtf8(text, unit);
      continue;
    }
    if (unit < 0xDC00 && at + 2 * size <= bytes.size()) {
      const std::uint32_t next = unitAt(bytes, at + size, size, big);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        at += size;
      }
    }
  }
  return text;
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
  places = TextPlaces(text);
  pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), pugi::parse_default);
  // The parser reads a text in another encoding through its own UTF-8 copy, where its offsets
  // count. The check reads that copy too, so that its lines and columns are right, and makes no
  // edit: the copy's bytes are not the file's.
  encoding = nameOfEncoding(result.encoding);
  if (*encoding != '\0') {
    text = toUtf8(text, result.encoding);
    places = TextPlaces(text);
    result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  }
  parsedOk = static_cast<bool>(result);
  if (!parsedOk) {
    problemText = result.description();
    failedAt = rangeOf(result.offset, 0);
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

Range XmlFile::rangeOf(std::ptrdiff_t start, std::size_t length) const {
  if (start < 0 || static_cast<std::size_t>(start) + length > text.size()) return {};
  const auto at = static_cast<std::size_t>(start);
  return places.rangeOf(at, at + length);
}

Range XmlFile::at(const pugi::xml_node& node) const {
  const std::ptrdiff_t offset = node.offset_debug();
  if (offset < 0) return {};
  const auto at = static_cast<std::size_t>(offset);
  if (node.type() == pugi::node_element) {
    return rangeOf(offset, std::char_traits<char>::length(node.name()));
  }
  if (node.type() == pugi::node_pcdata) {
    // Text starts where the markup before it ends; it stands where its visible bytes do.
    const std::size_t markup = text.find('<', at);
    const std::size_t end = markup == none ? text.size() : markup;
    const std::size_t first = text.find_first_not_of(" \t\r\n", at);
    if (first == none || first >= end) return rangeOf(offset, 0);
    const std::size_t last = text.find_last_not_of(" \t\r\n", end - 1);
    return places.rangeOf(first, last + 1);
  }
  return rangeOf(offset, 0);
}

Range XmlFile::at(const pugi::xml_attribute& attribute) const {
  return rangeOf(offsetOf(attribute.name()), std::char_traits<char>::length(attribute.name()));
}

Range XmlFile::valueAt(const pugi::xml_attribute& attribute) const {
  const std::ptrdiff_t offset = offsetOf(attribute.value());
  if (offset <= 0) return at(attribute);
  const char quote = text[static_cast<std::size_t>(offset) - 1];
  const std::size_t end =
      quote == '"' || quote == '\'' ? text.find(quote, static_cast<std::size_t>(offset)) : none;
  if (end == none) return rangeOf(offset, 0);
  return places.rangeOf(static_cast<std::size_t>(offset), end);
}

bool XmlFile::findEndTag(std::size_t nameAt, std::string_view name, std::size_t& endName) const {
  const std::size_t startClose = tagClose(text, nameAt + name.size());
  if (startClose == none) return false;
  if (text[startClose - 1] == '/') {
    endName = none;
    return true;
  }
  // The elements of the same name inside it are counted, so that its own end tag is found.
  std::size_t depth = 1;
  for (std::size_t at = text.find('<', startClose); at != none; at = text.find('<', at)) {
    if (text.compare(at, 2, "<!") == 0 || text.compare(at, 2, "<?") == 0) {
      at = markupEnd(text, at);
      if (at == none) return false;
      continue;
    }
    const bool closing = startsWith(text, at, "</");
    const std::size_t tagName = at + (closing ? 2 : 1);
    const bool same = nameStandsAt(text, tagName, name);
    const std::size_t close = tagClose(text, tagName);
    if (close == none) return false;
    if (same && closing && --depth == 0) {
      endName = tagName;
      return true;
    }
    if (same && !closing && text[close - 1] != '/') ++depth;
    at = close + 1;
  }
  return false;
}

std::vector<Range> XmlFile::namesOf(const pugi::xml_node& element) const {
  if (element.type() != pugi::node_element || !rewritable()) return {};
  const Range start = at(element);
  if (start.start.line == 0) return {};
  const std::string_view name = element.name();
  std::size_t endName = none;
  if (!findEndTag(start.start.offset, name, endName)) return {};
  if (endName == none) return {start};
  return {start, places.rangeOf(endName, endName + name.size())};
}

std::string_view XmlFile::textOf(const Range& range) const {
  if (!rewritable() || range.start.line == 0 || range.end.offset < range.start.offset ||
      range.end.offset > text.size()) {
    return {};
  }
  return std::string_view(text).substr(range.start.offset, range.end.offset - range.start.offset);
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
