// Saved state and notifications of TraceSourceConfigApi.
#include <rapidjson/document.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "api/call_scope.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "util/json_text.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
std::atomic<void (*)(std::string)> TraceSourceConfigApi::update_server{nullptr};

namespace {
// The elements of a parsed saved state that can restore a source, by name: for each name the
// first element of the "sources" array that is an object whose string "name" (up to its first
// zero character) is that name. Empty when `state` has no such array, as when it did not parse.
// The names point into `state`.
std::unordered_map<std::string_view, const rapidjson::Value*> indexSourceElements(
    const rapidjson::Document& state) {
  std::unordered_map<std::string_view, const rapidjson::Value*> elements;
  if (!state.IsObject()) return elements;
  const auto sourcesMember = state.FindMember("sources");
  if (sourcesMember == state.MemberEnd() || !sourcesMember->value.IsArray()) return elements;
  elements.reserve(sourcesMember->value.Size());
  for (const rapidjson::Value& element : sourcesMember->value.GetArray()) {
    if (!element.IsObject()) continue;
    const auto nameMember = element.FindMember("name");
    if (nameMember == element.MemberEnd() || !nameMember->value.IsString()) continue;
    const char* name = nameMember->value.GetString();
    elements.emplace(std::string_view(name, std::strlen(name)), &element);  // keeps the first
  }
  return elements;
}
}  // namespace

std::string TraceSourceConfigApi::getJsonString() {
  const CallScope scope(*this);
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
  const CallScope scope(*this);
  const std::string state = getJsonString();
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::getApiState",
                 "Saving string = " << state);
  return state;
}

bool TraceSourceConfigApi::loadApiState(const std::string& state) {
  const CallScope scope(*this);
  if (sources.empty()) return false;
  if (restoring) {
    // A sink that restored again at each notification would never come back.
    PMC_ERROR_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::loadApiState",
                   "[" << apiName << "] Unable to restore - a restore is in progress");
    return false;
  }
  restoring = true;
  struct RestoreEnd {
    bool& restoring;
    ~RestoreEnd() { restoring = false; }
  } restoreEnd{restoring};

  // One parse and one pass over the elements serve every source.
  rapidjson::Document parsedState;
  if (!state.empty()) parseJson(state, parsedState);
  const auto elements = indexSourceElements(parsedState);

  bool result = true;
  int attempted = 0;
  for (ITraceSource* source : sources) {
    const std::string sourceName = source->name();
    const auto element = elements.find(sourceName);
    const std::string text = element != elements.end() ? writeJson(*element->second) : "";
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
  const CallScope scope(*this);
  rapidjson::Document notification(rapidjson::kObjectType);
  rapidjson::Document::AllocatorType& allocator = notification.GetAllocator();
  const auto text = [&allocator](const std::string& value) {
    return rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()),
                            allocator);
  };
  notification.AddMember("source", text(name), allocator);
  notification.AddMember("eventType", text(eventType), allocator);
  notification.AddMember("eventData", text(eventData), allocator);
  const std::string message = writeJson(notification);
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::sendNotification",
                 "Sending Notification: " << message);
  if (void (*const sink)(std::string) = update_server.load()) sink(message);
}
}  // namespace pmc_cfg_api
