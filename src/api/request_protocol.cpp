// The JSON request protocol of TraceSourceConfigApi: one request text in, one answer text out.

#include "api/call_scope.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "util/json_text.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
namespace {
// Traces a request's answer and hands it back unchanged.
std::string formatResponse(const std::string& sourceName, const std::string& requestType,
                           std::string response) {
  PMC_DEBUG_LINE(dbgSrcCfg, "formatResponse",
                 (sourceName.empty() ? "" : "[" + sourceName + "] ")
                     << "Request: " << requestType << ", Response: " << response);
  return response;
}

// "[<source>] Request: <type>, Response: <status>", then "\n\tDescription: <description>"
// when there is one; no source part for an empty source name.
std::string formatError(const std::string& sourceName, const std::string& requestType,
                        const std::string& status, const std::string& description) {
  std::string answer;
  if (!sourceName.empty()) answer += "[" + sourceName + "] ";
  answer += "Request: " + requestType + ", Response: " + status;
  if (!description.empty()) answer += "\n\tDescription: " + description;
  PMC_DEBUG_LINE(dbgSrcCfg, "formatError", answer);
  return answer;
}

// A request text as read: its document and the members that routing needs.
// The documents are local: a request and its arguments are small texts, which then cost the heap
// nothing to parse.
struct RequestText {
  explicit RequestText(const std::string& request) : text(request.c_str()) {}
  // The request is parsed in place in a copy, so that it stays as it came for an error's text.
  ParseBuffer text;
  LocalJsonDocument document;
  const JsonValue* recipient = nullptr;
  const JsonValue* requestType = nullptr;
  // The arguments' text up to its first zero character, where it lies in the document; null
  // when "requestArguments" is there but not a string.
  const char* arguments = nullptr;
};

// Reads a request: an object with a string "recipient", a string "requestType" and a
// "requestArguments" member. False for anything else; a recipient or request type that is not
// a string is no more usable than a missing one.
bool readRequest(const std::string& request, RequestText& parsed) {
  const PooledJsonDocument& document = parsed.document.get();
  if (request.empty() || !parseJsonInPlace(parsed.text.data(), parsed.document) ||
      !document.IsObject()) {
    return false;
  }
  parsed.recipient = findStringMember(document, "recipient");
  parsed.requestType = findStringMember(document, "requestType");
  const auto arguments = document.FindMember("requestArguments");
  if (parsed.recipient == nullptr || parsed.requestType == nullptr ||
      arguments == document.MemberEnd()) {
    return false;
  }
  if (arguments->value.IsString()) parsed.arguments = arguments->value.GetString();
  return true;
}
}  // namespace

std::string TraceSourceConfigApi::getApiResponse(std::string request) {
  const CallScope scope(*this);
  return answerOrFail(
      "pmc_cfg_api::TraceSourceConfigApi::getApiResponse",
      [&]() PMC_CFG_API_REQUIRES(callMutex) { return answerRequest(request); },
      [] { return strApiCallFailed; });
}

std::string TraceSourceConfigApi::answerRequest(const std::string& request) {
  if (!initialized) return strApiNotInitialized;
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::getApiResponse",
                 "TraceSourceConfigApi::getApiResponse - got request = " << request);
  RequestText parsed(request);
  if (!readRequest(request, parsed)) return strInvalidJson + " - " + request;
  return routeRequest(jsonText(*parsed.requestType), jsonText(*parsed.recipient), parsed.arguments);
}

std::string TraceSourceConfigApi::routeRequest(const std::string& requestType,
                                               const std::string& recipient,
                                               const char* arguments) {
  if (recipient != apiName) {
    return formatError("", requestType, strInvalidInput, "incorrect recipient");
  }
  if (requestType == strDbgPrint) {
    print();
    return formatResponse("", requestType, strOk);
  }
  if (arguments == nullptr) {
    return formatError("", requestType, strInvalidJson, "requestArguments is not a string");
  }

  // Parsed in place in a copy: a source and an error text are handed the arguments as they came.
  ParseBuffer argumentsCopy(arguments);
  LocalJsonDocument argumentsText;
  const PooledJsonDocument& argumentsDocument = argumentsText.get();
  if (!parseJsonInPlace(argumentsCopy.data(), argumentsText) || !argumentsDocument.IsObject()) {
    return formatError("", requestType, strInvalidJson,
                       "requestArguments is not an object - " + std::string(arguments));
  }
  const JsonValue* nameValue = findStringMember(argumentsDocument, "name");
  const std::string sourceName = nameValue != nullptr ? jsonText(*nameValue) : "not found";
  const int position = nameValue != nullptr ? index(sourceName) : -1;
  if (position < 0) return formatError(sourceName, requestType, strIpNotFound, "");

  ITraceSource* source = sources[static_cast<std::size_t>(position)];
  if (requestType == strGetData) {
    return formatResponse(sourceName, requestType, source->getJsonString());
  }
  if (requestType == strUpdate) {
    // The arguments are parsed already; a source that reads values need not parse them again,
    // which is most of the cost of an update.
    if (source->updateFromJsonValue(argumentsDocument, arguments)) {
      return formatResponse(sourceName, requestType, strOk);
    }
    return formatError(sourceName, requestType, strApiCallFailed, "failed to update from Json");
  }
  if (!requestType.empty()) {
    return formatResponse(sourceName, requestType, source->handleRequest(requestType, arguments));
  }
  return formatError(sourceName, requestType, strUnsupported, "request not supported");
}
}  // namespace pmc_cfg_api
