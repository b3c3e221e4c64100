#include "tools/host_sim/system_log_message.h"

#include <rapidjson/document.h>

#include "util/json_text.h"

namespace pmc_harness {
namespace {
void copyString(const rapidjson::Document& object, const char* key, std::string& text) {
  if (const rapidjson::Value* member = pmc_cfg_api::findStringMember(object, key)) {
    text.assign(member->GetString(), member->GetStringLength());
  }
}
}  // namespace

SystemLogMessage SystemLogMessage::parse(const std::string& messageJson) {
  SystemLogMessage parsed;
  parsed.raw = messageJson;
  rapidjson::Document message;
  message.Parse(messageJson.data(), messageJson.size());
  parsed.wellFormed = !message.HasParseError() && message.IsObject();
  if (!parsed.wellFormed) return parsed;
  copyString(message, "source", parsed.source);
  copyString(message, "message", parsed.message);
  const auto level = message.FindMember("level");
  if (level != message.MemberEnd() && level->value.IsInt()) parsed.level = level->value.GetInt();
  return parsed;
}
}  // namespace pmc_harness
