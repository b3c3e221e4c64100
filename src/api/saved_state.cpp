// Saved state and notifications of TraceSourceConfigApi.
#include <rapidjson/document.h>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "api/call_scope.h"
#include "pmc/trace_source.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "util/json_text.h"
#include "util/log_line.h"
#include "util/prefetch.h"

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

// {"source":<sender>,"eventType":<eventType>,"eventData":<eventData>}, as compact JSON text.
std::string composeNotification(const std::string& sender, std::string_view eventType,
                                std::string_view eventData) {
  std::string message;
  // Room for the member names and a few escapes, so that the text grows at most once.
  message.reserve(48 + sender.size() + eventType.size() + eventData.size() * 5 / 4);
  message.append("{\"source\":");
  appendJsonString(message, sender);
  message.append(",\"eventType\":");
  appendJsonString(message, eventType);
  message.append(",\"eventData\":");
  appendJsonString(message, eventData);
  message.push_back('}');
  return message;
}

// Logs the notification and hands it to the sink, when one is set.
void deliverNotification(std::string message) {
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::sendNotification",
                 "Sending Notification: " << message);
  if (void (*const sink)(std::string) = TraceSourceConfigApi::update_server.load()) {
    sink(std::move(message));
  }
}
}  // namespace

std::string TraceSourceConfigApi::getJsonString() {
  const CallScope scope(*this);
  // Each source appends its own element; no document is built.
  std::string text;
  text.reserve(16 + sources.size() * 52);  // an element of a PMC source with a short name
  text.append("{\"sources\":[");
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (i + 1 < sources.size()) prefetchRange(sources[i + 1], sizeof(TraceSource));
    if (i != 0) text.push_back(',');
    sources[i]->appendJsonState(text);
  }
  text.append("]}");
  return text;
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
  std::string text;  // one buffer for every element's text
  for (std::size_t position = 0; position < sources.size(); ++position) {
    ITraceSource* const source = sources[position];
    // Among many sources, the next one's object has left the caches since it was last used.
    if (position + 1 < sources.size()) prefetchRange(sources[position + 1], sizeof(TraceSource));
    const std::string sourceName = source->name();
    const auto element = elements.find(sourceName);
    text.clear();
    if (element != elements.end()) appendJson(text, *element->second);
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::loadApiState",
                   "For " << sourceName << ": Got jsonStr = " << text);
    if (text.empty()) continue;
    ++attempted;
    // The element is parsed already and its text is what it parses back to, so the source takes
    // it by the path an update takes, without parsing the text again.
    if (source->updateFromJsonValue(*element->second, text)) {
      PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::loadApiState",
                     "After update: " << source->getJsonString());
      deliverNotification(composeNotification(name, strUpdate, text));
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
  deliverNotification(composeNotification(name, eventType, eventData));
}
}  // namespace pmc_cfg_api
