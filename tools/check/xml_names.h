#ifndef PMC_CFG_API_TOOLS_CHECK_XML_NAMES_H_
#define PMC_CFG_API_TOOLS_CHECK_XML_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace pmc_harness {
// The bytes of XML names as the reader takes them: ASCII letters, digits, "_:-." and every byte
// of a character beyond ASCII.
inline bool isNameByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_' || byte == ':' || byte == '-' || byte == '.' ||
         byte >= 0x80;
}

// Where the name that starts at `at` of `text` ends.
inline std::size_t nameEnd(const std::string& text, std::size_t at) {
  while (at < text.size() && isNameByte(text[at])) ++at;
  return at;
}

// What closes the markup that holds no elements and starts at the '<' at `at` of `text`: "-->"
// for a comment, "]]>" for a CDATA section, "?>" for a processing instruction, ">" for a
// declaration; empty where a tag starts there.
inline std::string_view markupClose(const std::string& text, std::size_t at) {
  const auto startsWith = [&](std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
  };
  if (startsWith("<!--")) return "-->";
  if (startsWith("<![CDATA[")) return "]]>";
  if (startsWith("<?")) return "?>";
  if (startsWith("<!")) return ">";
  return {};
}
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_XML_NAMES_H_
