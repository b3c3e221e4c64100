// The JSON state and the requests of the PMC trace source.

#include "pmc/trace_source.h"
#include "util/json_text.h"

namespace pmc_cfg_api {
// The name is copied into the document's allocator, so the value does not depend on srcName
// afterwards, but it must not be used once `document` is gone.
void TraceSource::getJsonValue(JsonValue& value, JsonDocument& document) {
  JsonDocument::AllocatorType& allocator = document.GetAllocator();
  value.SetObject();
  value.AddMember(
      "name",
      JsonValue(srcName.data(), static_cast<rapidjson::SizeType>(srcName.size()), allocator),
      allocator);
  value.AddMember("enabled", enabled, allocator);
  value.AddMember("panelEnabled", panelEnabled, allocator);
}

// A member added here or in getJsonValue has to be added to both, in the same order. A source
// "pmc" with enabled 1 and panelEnabled 0 gives {"name":"pmc","enabled":1,"panelEnabled":0}.
void TraceSource::appendJsonState(std::string& out) {
  // The text that getJsonValue's object writes, member by member.
  out.append("{\"name\":");
  appendJsonString(out, srcName);
  out.append(",\"enabled\":");
  appendJsonInteger(out, enabled);
  out.append(",\"panelEnabled\":");
  appendJsonInteger(out, panelEnabled);
  out.push_back('}');
}

std::string TraceSource::getJsonString() {
  std::string text;
  // The fixed text takes 38 characters with the name's quotes, which leaves 10 for the numbers.
  // Longer numbers or escaped characters only make the string grow.
  text.reserve(48 + srcName.size());  // the members' names and two short numbers
  appendJsonState(text);
  return text;
}

bool TraceSource::updateFromJson(const std::string& json) {
  if (json.empty()) return false;
  JsonDocument document;
  return parseJson(json, document) && updateFromJsonValue(document, json);
}

bool TraceSource::updateFromJsonValue(const JsonValue& state, std::string_view) {
  if (!state.IsObject()) return false;
  const auto enabledMember = state.FindMember("enabled");
  if (enabledMember == state.MemberEnd()) return false;
  // getJsonInteger also takes text, so "1" sets the same value as 1.
  if (!getJsonInteger(enabledMember->value, enabled)) return false;
  const auto panelMember = state.FindMember("panelEnabled");
  if (panelMember == state.MemberEnd()) return false;
  return getJsonInteger(panelMember->value, panelEnabled);
}

std::string TraceSource::handleRequest(const std::string& requestType, const std::string&) {
  if (requestType == "get-programmed-data") return "UNSUPPORTED";
  if (requestType == "check-configurability") {
    // The check runs afresh on each request and writes configurabilityMsg only when it fails, so
    // the message is read after it.
    return checkConfigurability() ? "OK" : configurabilityMsg;
  }
  return "[" + srcName + "] Request not handled";
}
}  // namespace pmc_cfg_api
