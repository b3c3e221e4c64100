#ifndef PMC_CFG_API_TOOLS_CHECK_XML_NAMES_H_
#define PMC_CFG_API_TOOLS_CHECK_XML_NAMES_H_

#include <cstddef>
#include <string>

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
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_XML_NAMES_H_
