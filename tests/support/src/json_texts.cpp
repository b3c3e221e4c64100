/*
 * Builds JSON messages as text. Each variable part goes through jsonString, so quotes, backslashes
 * or control characters in it cannot end its string early.
 */
#include "support/json_texts.h"

namespace pmc_test {
std::string jsonString(const std::string& text) {
  static const char hexDigits[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character without this cast.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\b':
        quoted += "\\b";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\f':
        quoted += "\\f";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        if (byte < 0x20) {
          quoted += "\\u00";
          quoted += hexDigits[byte >> 4];
          quoted += hexDigits[byte & 0xF];
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

std::string request(const std::string& requestType, const std::string& arguments) {
  // The arguments travel as a string, so {"a":1} goes in as "{\"a\":1}".
  return R"({"recipient":"pmc_cfg_api","requestType":)" + jsonString(requestType) +
         R"(,"requestArguments":)" + jsonString(arguments) + "}";
}

std::string updateNotification(const std::string& element) {
  return R"({"source":"pmc_cfg_api","eventType":"update","eventData":)" + jsonString(element) + "}";
}
}  // namespace pmc_test
