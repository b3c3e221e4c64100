#include "tools/lsp/features/register_picture.h"

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>
#include <string_view>

namespace pmc_harness::lsp {
namespace {
// Reads a decimal or 0x-hexadecimal number of at most 32 bits; false for anything else.
bool readNumber(std::string_view text, std::uint32_t& value) {
  const bool hex = text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X");
  if (hex) text.remove_prefix(2);
  if (text.empty()) return false;
  std::uint32_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed, hex ? 16 : 10);
  if (error != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

std::uint32_t fieldValue(std::uint32_t value, const RegisterElement::Field& field) {
  if (field.lsb >= 32) return 0;
  const std::uint64_t ones = field.width >= 32 ? 0xFFFFFFFFull : ((1ull << field.width) - 1);
  return static_cast<std::uint32_t>((value >> field.lsb) & ones);
}

std::string numberText(std::uint32_t value) {
  if (value <= 9) return std::to_string(value);
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
  return "0x" + std::string(digits, result.ptr);
}

// The byte offset after the element that starts at `start`: after "/>" or its end tag.
std::size_t elementEnd(const std::string& text, std::size_t start) {
  const std::size_t close = text.find('>', start);
  if (close == std::string::npos) return text.size();
  if (close > 0 && text[close - 1] == '/') return close + 1;
  const std::size_t endTag = text.find("</register", close);
  if (endTag == std::string::npos) return text.size();
  const std::size_t endClose = text.find('>', endTag);
  return endClose == std::string::npos ? text.size() : endClose + 1;
}

// The byte offset after the closing quote of attribute `name` in the start tag at `start`, or 0.
std::size_t attributeEnd(const std::string& text, std::size_t start, const std::string& name) {
  const std::size_t tagEnd = std::min(text.find('>', start), text.size());
  std::size_t at = start;
  while ((at = text.find(name, at)) != std::string::npos && at < tagEnd) {
    const bool wordStart = at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' ||
                                      text[at - 1] == '\n' || text[at - 1] == '\r');
    std::size_t next = at + name.size();
    while (next < tagEnd && (text[next] == ' ' || text[next] == '\t')) ++next;
    if (wordStart && next < tagEnd && text[next] == '=') {
      ++next;
      while (next < tagEnd && (text[next] == ' ' || text[next] == '\t')) ++next;
      if (next >= tagEnd || (text[next] != '"' && text[next] != '\'')) return 0;
      const std::size_t close = text.find(text[next], next + 1);
      return close == std::string::npos || close > tagEnd ? 0 : close + 1;
    }
    at = next;
  }
  return 0;
}

void collect(const pugi::xml_node& node, const std::string& text,
             std::vector<RegisterElement>& found) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) == "register" && child.offset_debug() > 0) {
      RegisterElement element;
      element.name = child.attribute("name").value();
      element.offset = child.attribute("offset").value();
      element.start = static_cast<std::size_t>(child.offset_debug()) - 1;
      element.end = elementEnd(text, element.start);
      const pugi::xml_attribute value = child.attribute("value");
      element.hasValue = value && readNumber(value.value(), element.value);
      if (element.hasValue) element.valueEnd = attributeEnd(text, element.start, "value");
      for (const pugi::xml_node& field : child.children("field")) {
        RegisterElement::Field entry;
        entry.name = field.attribute("name").value();
        std::uint32_t number = 0;
        if (readNumber(field.attribute("lsb").value(), number)) entry.lsb = number;
        if (field.attribute("width") && readNumber(field.attribute("width").value(), number)) {
          entry.width = number;
        }
        element.fields.push_back(entry);
      }
      std::stable_sort(element.fields.begin(), element.fields.end(),
                       [](const RegisterElement::Field& a, const RegisterElement::Field& b) {
                         return a.lsb < b.lsb;
                       });
      found.push_back(std::move(element));
      continue;
    }
    collect(child, text, found);
  }
}
}  // namespace

std::vector<RegisterElement> registerElements(const std::string& text) {
  pugi::xml_document document;
  if (document.load_buffer(text.data(), text.size()).status != pugi::status_ok) return {};
  std::vector<RegisterElement> found;
  collect(document, text, found);
  return found;
}

std::string decodedFields(const RegisterElement& element) {
  std::string text;
  for (const RegisterElement::Field& field : element.fields) {
    if (!text.empty()) text += ' ';
    text += field.name + "=" + numberText(fieldValue(element.value, field));
  }
  return text;
}

std::string registerPictureAt(const std::string& text, std::size_t offset) {
  for (const RegisterElement& element : registerElements(text)) {
    if (offset < element.start || offset >= element.end) continue;
    std::string picture = "```text\n" + element.name;
    if (!element.offset.empty()) picture += " @" + element.offset;
    if (element.hasValue) picture += " = " + numberText(element.value);
    picture += "\nbit    ";
    std::string ones = "\n       ";
    std::string bits = "\nvalue  ";
    for (int bit = 31; bit >= 0; --bit) {
      picture += static_cast<char>('0' + bit / 10);
      ones += static_cast<char>('0' + bit % 10);
      bits += ((element.value >> bit) & 1u) != 0 ? '1' : '0';
    }
    picture += ones + bits + "\n";
    for (const RegisterElement::Field& field : element.fields) {
      if (field.lsb >= 32 || field.width == 0) continue;
      const unsigned int msb = static_cast<unsigned int>(
          std::min<std::uint64_t>(31, std::uint64_t{field.lsb} + field.width - 1));
      picture += "       " + std::string(31 - msb, ' ') + "\u2514";
      if (msb != field.lsb) {
        for (unsigned int i = field.lsb + 1; i < msb; ++i) picture += "\u2500";
        picture += "\u2518";
      }
      picture += " " + field.name + " [" + std::to_string(msb);
      if (msb != field.lsb) picture += ":" + std::to_string(field.lsb);
      picture += "] = " + numberText(fieldValue(element.value, field)) + "\n";
    }
    return picture + "```";
  }
  return {};
}

void appendRegisterPicture(std::string& hover, const std::string& text, std::size_t offset) {
  const std::string picture = registerPictureAt(text, offset);
  if (picture.empty()) return;
  if (!hover.empty()) hover += "\n\n";
  hover += picture;
}
}  // namespace pmc_harness::lsp
