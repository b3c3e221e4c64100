// Saved state and notifications of TraceSourceConfigApi.
#include <cstring>

#include <rapidjson/document.h>

#include "api/log_line.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "source/json_text.h"

namespace pmc_cfg_api {
void (*TraceSourceConfigApi::update_server)(std::string) = nullptr;

namespace {
bool sameText(const rapidjson::Value& value, const std::string& text) {
  const char* chars = value.GetString();
  return std::strlen(chars) == text.size() && text.compare(0, text.size(), chars) == 0;
}

// The first element of the state's "sources" array that is an object whose string "name"
// equals `sourceName`, as compact JSON text; empty when there is none. `state` is the parsed
// saved state, null when it did not parse.
std::string getSourceJsonString(const rapidjson::Document& state, const std::string& sourceName) {
  if (!state.IsObject()) return {};
  const auto sourcesMember = state.FindMember("sources");
  if (sourcesMember == state.MemberEnd() || !sourcesMember->value.IsArray()) return {};
  for (const rapidjson::Value& element : sourcesMember->value.GetArray()) {
    if (!element.IsObject()) continue;
    const auto nameMember = element.FindMember("name");
    if (nameMember == element.MemberEnd() || !nameMember->value.IsString()) continue;
    if (sameText(nameMember->value, sourceName)) return writeJson(element);
  }
  return {};
}
}  // namespace

std::string TraceSourceConfigApi::getJsonString() {
  rapidjson::Document document(rapidjson::kObjectType);
  rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
  rapidjson::Value states(rapidjson::kArrayType);
  for (ITraceSource* source : sources) {
    rapidjson::Value state;
    source->getJsonValue(state, document);
    states.PushBack(state, allocator);
  }
  document.AddMember("sources", states, allocator);
  return writeJson(document);
}

std::string TraceSourceConfigApi::getApiState() {
  const std::string state = getJsonString();
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::getApiState",
                 "Saving string = " << state);
  return state;
}

bool TraceSourceConfigApi::loadApiState(const std::string& state) {
  if (sources.empty()) return false;
  // One parse serves every source.
  rapidjson::Document parsedState;
  if (!state.empty()) parseJson(state, parsedState);

  bool result = true;
  int attempted = 0;
  for (ITraceSource* source : sources) {
    const std::string sourceName = source->name();
    const std::string text = getSourceJsonString(parsedState, sourceName);
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::loadApiState",
                   "For " << sourceName << ": Got jsonStr = " << text);
    if (text.empty()) continue;
    ++attempted;
    if (source->updateFromJson(text)) {
      PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::loadApiState",
                     "After update: " << source->getJsonString());
      sendNotification(strUpdate, text);
    } else {
      PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::loadApiState",
                     "Failed to update " << sourceName << " from JSON string");
      result = false;
    }
  }
  return attempted != 0 && result;
}

void TraceSourceConfigApi::sendNotification(std::string eventType, std::string eventData) {
  rapidjson::Document notification(rapidjson::kObjectType);
  rapidjson::Document::AllocatorType& allocator = notification.GetAllocator();
  const auto text = [&allocator](const std::string& value) {
    return rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
  };
  notification.AddMember("source", text(name), allocator);
  notification.AddMember("eventType", text(eventType), allocator);
  notification.AddMember("eventData", text(eventData), allocator);
  const std::string message = writeJson(notification);
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::sendNotification",
                 "Sending Notification: " << message);
  if (update_server != nullptr) update_server(message);
}
}  // namespace pmc_cfg_api
