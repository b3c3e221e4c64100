#include "tools/lsp/cursor.h"

#include <map>
#include <string_view>
#include <unordered_map>

#include "tools/check/xml_names.h"

namespace pmc_harness::lsp {
namespace {
constexpr std::size_t none = std::string::npos;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith(const std::string& text, std::size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Reads one start tag whose '<' is at `open`, filling `cursor` when `offset` lies inside it.
// Answers where the tag ends (past its '>', or where an unclosed tag stops) and whether it closes
// itself.
std::size_t readStartTag(const std::string& text, std::size_t open, std::size_t offset,
                         Cursor& cursor, bool& inside, bool& selfClosing) {
  const std::size_t nameStart = open + 1;
  const std::size_t nameStop = nameEnd(text, nameStart);
  const std::string name = text.substr(nameStart, nameStop - nameStart);
  inside = false;
  selfClosing = false;
  if (offset >= nameStart && offset <= nameStop) {
    inside = true;
    cursor.kind = Cursor::Kind::elementName;
    cursor.wordStart = nameStart;
    cursor.wordEnd = nameStop;
  }
  std::vector<std::pair<std::string, std::string>> attributes;
  std::size_t at = nameStop;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '>' || c == '<') break;
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '>') {
      selfClosing = true;
      break;
    }
    if (!isNameByte(c)) {
      // Just after a space, where no name starts: a place for a new attribute.
      if (!inside && offset == at + 1 && isSpace(c) &&
          !(offset < text.size() && isNameByte(text[offset]))) {
        inside = true;
        cursor.kind = Cursor::Kind::attributeName;
        cursor.wordStart = cursor.wordEnd = offset;
      }
      ++at;
      continue;
    }
    const std::size_t attributeStart = at;
    const std::size_t attributeStop = nameEnd(text, at);
    const std::string attribute = text.substr(attributeStart, attributeStop - attributeStart);
    if (!inside && offset >= attributeStart && offset <= attributeStop) {
      inside = true;
      cursor.kind = Cursor::Kind::attributeName;
      cursor.attribute = attribute;
      cursor.wordStart = attributeStart;
      cursor.wordEnd = attributeStop;
    }
    at = attributeStop;
    while (at < text.size() && isSpace(text[at])) ++at;
    std::string value;
    if (at < text.size() && text[at] == '=') {
      ++at;
      while (at < text.size() && isSpace(text[at])) ++at;
      if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at];
        const std::size_t valueStart = at + 1;
        std::size_t valueStop = text.find(quote, valueStart);
        // An unclosed value ends at its line, or at a "<", which no value holds: the author is
        // writing it.
        const std::size_t lineEnd = text.find_first_of("\r\n<", valueStart);
        if (valueStop == none || (lineEnd != none && lineEnd < valueStop)) {
          valueStop = lineEnd == none ? text.size() : lineEnd;
          at = valueStop;
        } else {
          at = valueStop + 1;
        }
        value = text.substr(valueStart, valueStop - valueStart);
        if (!inside && offset >= valueStart && offset <= valueStop) {
          inside = true;
          cursor.kind = Cursor::Kind::attributeValue;
          cursor.attribute = attribute;
          cursor.wordStart = valueStart;
          cursor.wordEnd = valueStop;
        }
      }
    }
    attributes.emplace_back(attribute, value);
  }
  if (inside) {
    cursor.element = name;
    cursor.attributes = std::move(attributes);
  }
  if (at < text.size() && text[at] == '>') return at + 1;
  if (selfClosing) return at + 2;
  return at;
}
}  // namespace

const std::string* Cursor::value(const std::string& name) const {
  for (const auto& [attributeName, attributeValue] : attributes) {
    if (attributeName == name) return &attributeValue;
  }
  return nullptr;
}

Cursor cursorAt(const std::string& text, std::size_t offset) {
  Cursor cursor;
  std::map<std::string, std::size_t> started;
  // For each name, the depths in `cursor.parents` where an element of that name is open, the
  // deepest last: an end tag finds its element without searching the open ones.
  std::unordered_map<std::string, std::vector<std::size_t>> openAt;
  const auto closeFrom = [&](std::size_t depth) {
    while (cursor.parents.size() > depth) {
      openAt[cursor.parents.back()].pop_back();
      cursor.parents.pop_back();
    }
  };
  std::size_t at = 0;
  while (at < text.size() && at < offset) {
    const std::size_t open = text.find('<', at);
    if (open == none || open >= offset) break;
    // Comments, CDATA sections, processing instructions and declarations hold nothing of ours.
    const std::string_view close = markupClose(text, open);
    if (!close.empty()) {
      const std::size_t end = text.find(close, open + 2);
      if (end == none || end + close.size() > offset) {
        cursor.parents.clear();
        return cursor;
      }
      at = end + close.size();
      continue;
    }
    if (startsWith(text, open, "</")) {
      const std::size_t nameStart = open + 2;
      const std::size_t nameStop = nameEnd(text, nameStart);
      const std::string name = text.substr(nameStart, nameStop - nameStart);
      if (offset >= nameStart && offset <= nameStop) {
        cursor.kind = Cursor::Kind::endTagName;
        cursor.element = name;
        cursor.wordStart = nameStart;
        cursor.wordEnd = nameStop;
        return cursor;
      }
      // An end tag closes its element and any left open inside it; one that closes nothing
      // changes nothing.
      const auto openElement = openAt.find(name);
      if (openElement != openAt.end() && !openElement->second.empty())
        closeFrom(openElement->second.back());
      const std::size_t end = text.find('>', nameStop);
      at = end == none ? text.size() : end + 1;
      continue;
    }
    bool inside = false;
    bool selfClosing = false;
    const std::size_t end = readStartTag(text, open, offset, cursor, inside, selfClosing);
    const std::string name = text.substr(open + 1, nameEnd(text, open + 1) - open - 1);
    if (inside) {
      cursor.sameNameBefore = started[name];
      return cursor;
    }
    ++started[name];
    if (!selfClosing && !name.empty()) {
      openAt[name].push_back(cursor.parents.size());
      cursor.parents.push_back(name);
    }
    at = end > open ? end : open + 1;
  }
  return cursor;
}
}  // namespace pmc_harness::lsp
