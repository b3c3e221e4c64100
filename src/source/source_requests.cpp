// Base requests, JSON helpers and system-log routing of ITraceSource.
#include <cctype>
#include <mutex>
#include <sstream>

#include "host/target_config.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "util/json_text.h"

namespace pmc_cfg_api {
std::string ITraceSource::handleRequest(const std::string& requestType, const std::string&) {
  return "[" + srcName + "] Request " + requestType + " not handled";
}

bool ITraceSource::updateFromJsonValue(const JsonValue&, std::string_view text) {
  return updateFromJson(std::string(text));
}

void ITraceSource::appendJsonState(std::string& out) {
  JsonDocument document;
  JsonValue state;
  getJsonValue(state, document);
  appendJson(out, state);
}

bool ITraceSource::getJsonInteger(const JsonValue& value, int& result) {
  if (value.IsInt()) {
    result = value.GetInt();
    return true;
  }
  if (!value.IsString()) return false;
  // Read as a formatted extraction reads: no digits give 0, an out-of-range number the nearest
  // limit, and a text of white space only leaves the integer as it was.
  std::istringstream stream(std::string(value.GetString()));
  int extracted = result;
  stream >> extracted;
  result = extracted;
  return true;
}

void ITraceSource::reportLogMessage(const std::string& message, qel::SystemLogger::LogLevel level) {
  // The tag is shared by every source of the process, which may report from several threads.
  static std::mutex tagMutex;
  static std::string logTag;
  std::string tag;
  {
    const std::lock_guard<std::mutex> lock(tagMutex);
    if (logTag.empty()) {
      logTag = srcName;
      for (char& c : logTag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    tag = logTag;
  }
  if (!routerMsg.is_valid()) routerMsg.set_fptr(qel::TargetConfig::_router_msg.get_fptr());
  // A system log that throws loses this message, and the work that reported it goes on.
  try {
    routerMsg.reportLogMessage(tag, message, level);
  } catch (...) {
  }
}
}  // namespace pmc_cfg_api
