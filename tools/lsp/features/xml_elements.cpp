/*
 * Reads XML text into a flat list of elements with byte offsets, tolerating text that is half
 * typed, and escapes values to be written back. readXmlElements scans from one '<' to the next,
 * keeps a stack of the open elements, and leaves each start tag to readAttributes, which decodes
 * the values as it goes. Elements refer to each other by index in the list, as the list grows
 * during the scan. Malformed input raises no error: what is unclosed gets an end at the nearest
 * sensible point.
 */
#include "tools/lsp/features/xml_elements.h"

#include <charconv>
#include <cstdint>
#include <unordered_map>

#include "tools/check/xml_names.h"

namespace pmc_harness::lsp {
namespace {
constexpr std::size_t none = std::string::npos;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith(const std::string& text, std::size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Expects a code point up to 0x10FFFF, which decodeValue has checked. U+20AC, for example, takes
// the three-byte form and becomes E2 82 AC.
void appendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (code >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// A value as written, its predefined and character references replaced; a reference that is
// none of those stays as it is written.
std::string decodeValue(std::string_view raw) {
  static constexpr struct {
    std::string_view name;
    char byte;
  } predefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  std::string value;
  value.reserve(raw.size());
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t semicolon = raw[at] == '&' ? raw.find(';', at) : none;
    if (semicolon == none) {
      value.push_back(raw[at++]);
      continue;
    }
    const std::string_view name = raw.substr(at + 1, semicolon - at - 1);
    bool replaced = false;
    for (const auto& entity : predefined) {
      if (name == entity.name) {
        value.push_back(entity.byte);
        replaced = true;
      }
    }
    // The length test keeps name[1] in range. In #x41 the digits are 41 read as hexadecimal, which
    // gives the letter A.
    if (!replaced && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t code = 0;
      const auto [stop, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      // from_chars stops at the first character that is no digit and reports overflow, so the
      // whole of the digits must have been used. Zero, surrogates and values past 0x10FFFF stand
      // for no character that can be written.
      if (!digits.empty() && error == std::errc() && stop == digits.data() + digits.size() &&
          code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        appendUtf8(value, code);
        replaced = true;
      }
    }
    if (!replaced) {
      // Only the '&' is copied, and the scan goes on right after it, so a reference further on is
      // still found: "& &lt;" becomes "& <".
      value.push_back(raw[at++]);
      continue;
    }
    at = semicolon + 1;
  }
  return value;
}

// Reads the attributes of the start tag whose name ends at `at`; answers where the tag ends (past
// its '>', or where an unclosed tag stops) and whether it closes itself.
std::size_t readAttributes(const std::string& text, std::size_t at, XmlElement& element,
                           bool& selfClosing) {
  selfClosing = false;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '>') return at + 1;
    // The '<' is not consumed, so the caller reads the next tag from it and an unclosed tag does
    // not swallow its neighbour.
    if (c == '<') return at;
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '>') {
      selfClosing = true;
      return at + 2;
    }
    if (!isNameByte(c)) {
      ++at;
      continue;
    }
    XmlAttribute attribute;
    attribute.nameStart = at;
    attribute.nameEnd = nameEnd(text, at);
    attribute.name = text.substr(at, attribute.nameEnd - at);
    at = attribute.nameEnd;
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at < text.size() && text[at] == '=') {
      ++at;
      while (at < text.size() && isSpace(text[at])) ++at;
      if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        attribute.quote = text[at];
        attribute.valueStart = at + 1;
        std::size_t stop = text.find(attribute.quote, attribute.valueStart);
        // An unclosed value ends at its line or at a '<', which no value holds.
        const std::size_t lineEnd = text.find_first_of("\r\n<", attribute.valueStart);
        // A quote found past the line's end or a '<' belongs to later text. In a="x<b c="y"> the
        // next quote stands after the '<', so the value is x and this tag ends at the '<'.
        const bool closed = stop != none && !(lineEnd != none && lineEnd < stop);
        if (!closed) stop = lineEnd == none ? text.size() : lineEnd;
        attribute.valueEnd = stop;
        attribute.value = decodeValue(
            std::string_view(text).substr(attribute.valueStart, stop - attribute.valueStart));
        at = closed ? stop + 1 : stop;
      }
    }
    // Zero means that no quoted value was read, as no value can begin at the first byte of the
    // text. The empty range then sits at the end of the name.
    if (attribute.valueStart == 0) attribute.valueStart = attribute.valueEnd = attribute.nameEnd;
    element.attributes.push_back(std::move(attribute));
  }
  return at;
}
}  // namespace

// The first one wins when a name is repeated. The pointer is into this element's own list and
// lasts only as long as that stays unchanged.
const XmlAttribute* XmlElement::attribute(std::string_view attributeName) const {
  for (const XmlAttribute& candidate : attributes) {
    if (candidate.name == attributeName) return &candidate;
  }
  return nullptr;
}

// A missing attribute and an empty one both give an empty string; attribute() tells them apart.
std::string XmlElement::value(std::string_view attributeName) const {
  const XmlAttribute* found = attribute(attributeName);
  return found != nullptr ? found->value : std::string();
}

std::vector<XmlElement> readXmlElements(const std::string& text) {
  std::vector<XmlElement> elements;
  std::vector<std::size_t> open;  // the elements open at `at`, the outermost first
  // For each name, the depths in `open` where an element of that name is open, the deepest
  // last: an end tag finds its element without searching the open ones.
  std::unordered_map<std::string, std::vector<std::size_t>> openAt;
  // Ends the open elements deeper than `depth`, the innermost first. Each one's entry in openAt is
  // the last under its name, so popping both keeps the stack and the map in step.
  const auto closeDownTo = [&](std::size_t depth, std::size_t end) {
    while (open.size() > depth) {
      elements[open.back()].end = end;
      openAt[elements[open.back()].name].pop_back();
      open.pop_back();
    }
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lt = text.find('<', at);
    if (lt == none) break;
    const std::string_view close = markupClose(text, lt);
    if (!close.empty()) {
      // Markup that has its own closing text is skipped whole, so a '<' inside it starts no
      // element; when unclosed it takes the rest of the text.
      const std::size_t end = text.find(close, lt + 2);
      at = end == none ? text.size() : end + close.size();
      continue;
    }
    if (startsWith(text, lt, "</")) {
      const std::size_t stop = nameEnd(text, lt + 2);
      const std::string name = text.substr(lt + 2, stop - lt - 2);
      const std::size_t gt = text.find('>', stop);
      const std::size_t end = gt == none ? text.size() : gt + 1;
      // An end tag closes its element and those left open inside it; one that closes nothing
      // changes nothing.
      const auto named = openAt.find(name);
      if (named != openAt.end() && !named->second.empty()) {
        const std::size_t depth = named->second.back();
        // Elements left open inside end where the end tag begins, the named one past its '>'. In
        // <a><b></a> the end tag starts at byte 6, so b ends at 6 and a at 10.
        closeDownTo(depth + 1, lt);
        closeDownTo(depth, end);
      }
      at = end;
      continue;
    }
    XmlElement element;
    element.start = lt;
    element.nameEnd = nameEnd(text, lt + 1);
    element.name = text.substr(lt + 1, element.nameEnd - lt - 1);
    bool selfClosing = false;
    const std::size_t end = readAttributes(text, element.nameEnd, element, selfClosing);
    element.end = end;
    const std::size_t index = elements.size();
    if (!open.empty()) {
      element.parent = open.back();
      elements[open.back()].children.push_back(index);
    }
    // A '<' with no name after it is listed but never opened, so nothing is nested in it.
    const bool opens = !selfClosing && !element.name.empty();
    elements.push_back(std::move(element));
    if (opens) {
      // The name is read from the list because `element` has been moved from. The depth is the
      // stack's size before the push, 0 for the outermost.
      openAt[elements.back().name].push_back(open.size());
      open.push_back(index);
    }
    // At least one byte is passed each time, so the loop ends.
    at = end > lt ? end : lt + 1;
  }
  closeDownTo(0, text.size());
  return elements;
}

// Only the quote that surrounds the value is escaped: a"b&c becomes a&quot;b&amp;c between double
// quotes and a"b&amp;c between single ones. A '>' may stand in a value as it is.
std::string escapeAttributeValue(std::string_view value, char quote) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == quote) {
      escaped += quote == '"' ? "&quot;" : "&apos;";
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}
}  // namespace pmc_harness::lsp
