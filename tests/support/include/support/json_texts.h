#ifndef PMC_CFG_API_TESTS_SUPPORT_JSON_TEXTS_H_
#define PMC_CFG_API_TESTS_SUPPORT_JSON_TEXTS_H_

#include <string>

namespace pmc_test {
// `text` as a JSON string, quotes included: '"' and '\' escaped with a backslash, control
// characters as \b, \t, \n, \f, \r or \u00XX, every other byte as it stands (as rapidjson's
// writer, and so the plug-in, writes strings).
std::string jsonString(const std::string& text);

// A request for the API object: recipient "pmc_cfg_api", `requestType`, and `arguments` (a
// JSON text, or anything the test wants to send) carried as a JSON string.
std::string request(const std::string& requestType, const std::string& arguments);

// The notification the plug-in sends for a restored source whose element it wrote as `element`.
std::string updateNotification(const std::string& element);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_JSON_TEXTS_H_
