#ifndef PMC_CFG_API_TOOLS_LSP_PROTOCOL_H_
#define PMC_CFG_API_TOOLS_LSP_PROTOCOL_H_

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <string>

#include "tools/lsp/lsp_text.h"

// JSON-RPC messages as the language server reads and writes them, and the protocol's constants.
// A position's Place and its Encoding stand in lsp_text.h, with their conversions.
namespace pmc_harness::lsp {
using Json = rapidjson::Document;
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;
// Writes one value (a result, a notification's parameters) into the message being written.
using WriteValue = std::function<void(JsonWriter& writer)>;

// The protocol's error codes.
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;
constexpr int serverNotInitialized = -32002;
constexpr int requestCancelled = -32800;

// Completion kinds.
constexpr int classKind = 7;
constexpr int propertyKind = 10;
constexpr int valueKind = 12;

// Member `name` of `object`, or null when `object` is null or no object, or has no such member.
const rapidjson::Value* member(const rapidjson::Value* object, const char* name);
// The text of string member `name` of `object`; empty when there is none.
std::string stringMember(const rapidjson::Value* object, const char* name);
// A request's "id" (a string or an integer) as JSON text; "null" when it has none. Two ids are
// the same id when their texts are equal.
std::string idText(const rapidjson::Value& message);
// The "uri" of the "textDocument" of `params`, or empty; its bytes that are not UTF-8 written as
// %XX (uriWithBytesEncoded), so that it names the same file and may be written back as it is.
std::string documentUri(const rapidjson::Value* params);
// The "position" of `params`; line and character 0 where they are missing.
Place positionOf(const rapidjson::Value* params);

// The file URI of the system's narrow `path`, which is absolute, as clients write it.
std::string uriOfSystemPath(const std::string& path);
// The system's narrow path of a file URI, or empty for a URI that names no file.
std::string systemPathOfUri(const std::string& uri);

// `text` as a JSON string, its bytes as they are.
void writeText(JsonWriter& writer, const std::string& text);
// A range {"start": {"line", "character"}, "end": ...} under the key "range".
void writeRange(JsonWriter& writer, const Place& start, const Place& end);

// The bodies of the messages the server sends. `id` is the JSON text of idText.
std::string responseMessage(const std::string& id, const WriteValue& result);
std::string errorMessage(const std::string& id, int code, const std::string& text);
std::string notificationMessage(const char* method, const WriteValue& params);
// A request of the server's to the client; `id` is JSON text, as for responseMessage.
std::string requestMessage(const std::string& id, const char* method, const WriteValue& params);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_PROTOCOL_H_
