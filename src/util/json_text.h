#ifndef PMC_CFG_API_SRC_UTIL_JSON_TEXT_H_
#define PMC_CFG_API_SRC_UTIL_JSON_TEXT_H_

#include <rapidjson/document.h>

#include <string>

namespace pmc_cfg_api {
// How deeply arrays and objects may nest in a JSON text the plug-in reads. Nothing the plug-in
// reads needs more than a few levels; the limit keeps hostile texts from exhausting the stack
// when a value is copied or written back.
constexpr unsigned int maxJsonDepth = 256;

// Parses `text`, up to its first zero byte, as one standard JSON document (no comments, no
// trailing commas, white space around the value, nothing after it) without recursion. Answers
// false, leaving `document` null, for text that does not parse or nests deeper than
// `maxJsonDepth`.
bool parseJson(const std::string& text, rapidjson::Document& document);
// The same for a zero-terminated text.
bool parseJson(const char* text, rapidjson::Document& document);

// `value` as compact JSON text.
std::string writeJson(const rapidjson::Value& value);

// The text of a JSON string up to its first zero character. `value` must be a string.
inline std::string jsonText(const rapidjson::Value& value) { return value.GetString(); }
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_JSON_TEXT_H_
