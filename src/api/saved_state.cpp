// Saved state and notifications of TraceSourceConfigApi.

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
// How many sources ahead of the one it writes a save fetches: about the latency of memory over
// the time of writing one source's element.
constexpr std::size_t sourcesAhead = 4;

// The "sources" array of a parsed saved state, or null when it has none (as when it did not
// parse).
const JsonValue* getSourcesArray(const JsonDocument& state) {
  if (!state.IsObject()) return nullptr;
  const auto sourcesMember = state.FindMember("sources");
  if (sourcesMember == state.MemberEnd() || !sourcesMember->value.IsArray()) return nullptr;
  return &sourcesMember->value;
}

// The name of an element of the "sources" array, up to its first zero character; null when the
// element is not an object with a string "name".
const char* getElementName(const JsonValue& element) {
  const JsonValue* const name = findStringMember(element, "name");
  return name != nullptr ? name->GetString() : nullptr;
}

// The elements of a parsed saved state that can restore a source, by name: for each name the
// first element of the "sources" array that is an object whose string "name" (up to its first
// zero character) is that name. Empty when `state` has no such array, as when it did not parse.
// The names point into `state`.
std::unordered_map<std::string_view, const JsonValue*> indexSourceElements(
    const JsonDocument& state) {
  std::unordered_map<std::string_view, const JsonValue*> elements;
  const JsonValue* const sourcesArray = getSourcesArray(state);
  if (sourcesArray == nullptr) return elements;
  elements.reserve(sourcesArray->Size());
  for (const JsonValue& element : sourcesArray->GetArray()) {
    const char* const name = getElementName(element);
    if (name == nullptr) continue;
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

// Logs the notification and hands it to the sink, when one is set. A sink that throws loses its
// notification and nothing else: the restore goes on.
void deliverNotification(std::string message) {
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::sendNotification",
                 "Sending Notification: " << message);
  void (*const sink)(std::string) = TraceSourceConfigApi::update_server.load();
  if (sink == nullptr) return;
  try {
    sink(std::move(message));
  } catch (...) {
    reportFailedCall("pmc_cfg_api::TraceSourceConfigApi::sendNotification");
  }
}
}  // namespace

std::string TraceSourceConfigApi::getJsonString() {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::getJsonString",
      [&]() PMC_CFG_API_REQUIRES(callMutex) { return writeState(); }, [] { return std::string(); });
}

std::string TraceSourceConfigApi::writeState() {
  // Each source appends its own element; no document is built.
  std::string text;
  text.reserve(16 + sources.size() * 52);  // an element of a PMC source with a short name
  text.append("{\"sources\":[");
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Among thousands of sources, each was last read a whole call ago and has left the caches:
    // the few bytes of one that its element needs are fetched a few sources ahead, while the
    // sources between are written. Without it, saving 10,000 sources costs 1.6 times as much per
    // source as saving 100.
    if (i + sourcesAhead < sources.size()) {
      prefetchRange(sources[i + sourcesAhead], TraceSource::jsonStateSpan);
    }
    if (i != 0) text.push_back(',');
    sources[i]->appendJsonState(text);
  }
  text.append("]}");
  return text;
}

std::string TraceSourceConfigApi::getApiState() {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::getApiState",
      [&]() PMC_CFG_API_REQUIRES(callMutex) {
        std::string state = writeState();
        PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::getApiState",
                       "Saving string = " << state);
        return state;
      },
      [] { return std::string(); });
}

bool TraceSourceConfigApi::loadApiState(const std::string& state) {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::loadApiState",
      [&]() PMC_CFG_API_REQUIRES(callMutex) { return restore(state); }, [] { return false; });
}

bool TraceSourceConfigApi::restore(const std::string& state) {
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

  // One parse serves every source.
  JsonDocument parsedState;
  if (!state.empty()) parseJson(state, parsedState);
  const JsonValue* const sourcesArray = getSourcesArray(parsedState);
  // A state saved from these sources lists them in their order, so element after element answers
  // source after source. While that holds, and each source is the first of its name, the element
  // at a source's position is the first of that name in the array: every earlier element bears
  // the name of an earlier source, and none of those has this name. At the first source for which
  // that does not hold, every element is indexed by name, for this source and the rest.
  bool inStep = sourcesArray != nullptr;
  std::unordered_map<std::string_view, const JsonValue*> elements;

  bool result = true;
  int attempted = 0;
  std::string text;  // one buffer for every element's text
  for (std::size_t position = 0; position < sources.size(); ++position) {
    ITraceSource* const source = sources[position];
    // As in writeState: the next source is fetched while this one is restored. Without it,
    // restoring 10,000 sources costs 1.5 times as much per source as restoring 100.
    if (position + 1 < sources.size()) prefetchRange(sources[position + 1], sizeof(TraceSource));
    const std::string sourceName = source->name();
    const JsonValue* element = nullptr;
    if (inStep) {
      inStep = position < sourcesArray->Size() && firstOfName[position];
      if (inStep) {
        const JsonValue& candidate = (*sourcesArray)[static_cast<rapidjson::SizeType>(position)];
        const char* const candidateName = getElementName(candidate);
        inStep = candidateName != nullptr && sourceName == candidateName;
        if (inStep) element = &candidate;
      }
      if (!inStep) elements = indexSourceElements(parsedState);
    }
    if (!inStep) {
      const auto found = elements.find(sourceName);
      if (found != elements.end()) element = found->second;
    }
    text.clear();
    if (element != nullptr) appendJson(text, *element);
    PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::loadApiState",
                   "For " << sourceName << ": Got jsonStr = " << text);
    if (text.empty()) continue;
    ++attempted;
    // The element is parsed already and its text is what it parses back to, so the source takes
    // it by the path an update takes, without parsing the text again.
    if (source->updateFromJsonValue(*element, text)) {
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
  answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::sendNotification",
      [&] { deliverNotification(composeNotification(name, eventType, eventData)); }, [] {});
}
}  // namespace pmc_cfg_api
