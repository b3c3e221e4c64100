#ifndef PMC_CFG_API_TESTS_TOOLS_JSON_LINE_MEMBERS_H_
#define PMC_CFG_API_TESTS_TOOLS_JSON_LINE_MEMBERS_H_

#include <rapidjson/document.h>

#include <string>

#include "util/json_text.h"

namespace pmc_tools_test {
// The string member `key` of a line the harness printed with --json, or "<missing>" when `object`
// is no object or has no string of that name.
inline std::string text(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* member = pmc_cfg_api::findStringMember(object, key);
  if (member == nullptr) return "<missing>";
  return std::string(member->GetString(), member->GetStringLength());
}
}  // namespace pmc_tools_test

#endif  // PMC_CFG_API_TESTS_TOOLS_JSON_LINE_MEMBERS_H_
