// The JSON request protocol of TraceSourceConfigApi: one request text in, one answer text out.
#include <rapidjson/document.h>

#include "api/call_scope.h"
#include "api/log_line.h"
#include "pmc/trace_source.h"
#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "source/json_text.h"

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

// The member's value when the object has it and it is a string, else null.
const rapidjson::Value* findString(const rapidjson::Value& object, const char* name) {
  const auto member = object.FindMember(name);
  if (member == object.MemberEnd() || !member->value.IsString()) return nullptr;
  return &member->value;
}
}  // namespace

std::string TraceSourceConfigApi::getApiResponse(std::string request) {
  const CallScope scope(*this);
  if (!initialized) return strApiNotInitialized;
  PMC_DEBUG_LINE(dbgSrcCfg, "pmc_cfg_api::TraceSourceConfigApi::getApiResponse",
                 "TraceSourceConfigApi::getApiResponse - got request = " << request);

  rapidjson::Document document;
  // A recipient or request type that is not a string is no more usable than a missing one.
  const rapidjson::Value* recipientValue = nullptr;
  const rapidjson::Value* typeValue = nullptr;
  bool complete = !request.empty() && parseJson(request, document) && document.IsObject();
  if (complete) {
    recipientValue = findString(document, "recipient");
    typeValue = findString(document, "requestType");
    complete = recipientValue != nullptr && typeValue != nullptr &&
               document.FindMember("requestArguments") != document.MemberEnd();
  }
  if (!complete) return strInvalidJson + " - " + request;
  const std::string requestType = jsonText(*typeValue);
  const std::string recipient = jsonText(*recipientValue);
  const rapidjson::Value* argumentsValue = findString(document, "requestArguments");

  if (recipient != apiName) {
    return formatError("", requestType, strInvalidInput, "incorrect recipient");
  }
  if (requestType == strDbgPrint) {
    print();
    return formatResponse("", requestType, strOk);
  }
  if (argumentsValue == nullptr) {
    return formatError("", requestType, strInvalidJson, "requestArguments is not a string");
  }
  // The arguments' text up to its first zero character, read where it lies; only the paths that
  // hand it on copy it.
  const char* arguments = argumentsValue->GetString();

  std::string sourceName = "not found";
  bool named = false;
  rapidjson::Document argumentsDocument;
  if (!parseJson(arguments, argumentsDocument) || !argumentsDocument.IsObject()) {
    return formatError("", requestType, strInvalidJson,
                       "requestArguments is not an object - " + std::string(arguments));
  }
  if (const rapidjson::Value* nameValue = findString(argumentsDocument, "name")) {
    sourceName = jsonText(*nameValue);
    named = true;
  }
  const int position = named ? index(sourceName) : -1;
  if (position < 0) return formatError(sourceName, requestType, strIpNotFound, "");

  ITraceSource* source = sources[static_cast<std::size_t>(position)];
  if (requestType == strGetData) {
    return formatResponse(sourceName, requestType, source->getJsonString());
  }
  if (requestType == strUpdate) {
    // A PMC source takes the arguments as parsed above rather than parsing their text again.
    auto* pmcSource = dynamic_cast<TraceSource*>(source);
    const bool updated = pmcSource != nullptr ? pmcSource->updateFromJsonValue(argumentsDocument)
                                              : source->updateFromJson(arguments);
    if (updated) return formatResponse(sourceName, requestType, strOk);
    return formatError(sourceName, requestType, strApiCallFailed, "failed to update from Json");
  }
  if (!requestType.empty()) {
    return formatResponse(sourceName, requestType, source->handleRequest(requestType, arguments));
  }
  return formatError(sourceName, requestType, strUnsupported, "request not supported");
}
}  // namespace pmc_cfg_api
