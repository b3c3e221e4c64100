#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_REGISTER_PICTURE_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_REGISTER_PICTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pmc_harness::lsp {
// A register element of a source's file as the text holds it now.
struct RegisterElement {
  std::string name;
  std::string offset;  // the attribute's text
  bool hasValue = false;
  std::uint32_t value = 0;
  std::size_t start = 0;     // byte offset of its '<'
  std::size_t end = 0;       // byte offset after its end tag, or after "/>"
  std::size_t valueEnd = 0;  // byte offset after the closing quote of its value, when it has one
  struct Field {
    std::string name;
    unsigned int lsb = 0;
    unsigned int width = 1;
  };
  std::vector<Field> fields;  // in bit order, lowest first
};

// Every register element of `text` in document order; none where the text is no well-formed XML.
std::vector<RegisterElement> registerElements(const std::string& text);

// The bit-field picture of the register whose element holds byte `offset` of `text` (on its tags
// or on one of its fields), as Markdown: a fixed-width block with the register's name, offset and
// value, the bit numbers from 31 to 0, the value's bits, and a row per field that spans its bits
// with its name and value ("└ EN_DBG_MSG [20] = 1"). Empty elsewhere.
std::string registerPictureAt(const std::string& text, std::size_t offset);

// Appends to the Markdown `hover` the picture of the register at `offset` of `text`, after a
// blank line when `hover` holds text already; leaves `hover` alone where no register stands.
void appendRegisterPicture(std::string& hover, const std::string& text, std::size_t offset);

// The value of a register decoded into its fields, "EN_DBG_MSG=1 OTHER=0x3", in bit order.
std::string decodedFields(const RegisterElement& element);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_REGISTER_PICTURE_H_
