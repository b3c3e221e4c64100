#include "tools/lsp/protocol.h"

#include "report/file_uri.h"
#include "util/host_path.h"

namespace pmc_harness::lsp {
namespace {
#if defined(_WIN32)
constexpr bool windowsPaths = true;
#else
constexpr bool windowsPaths = false;
#endif

// Writes {"jsonrpc":"2.0", then what `rest` writes, then the closing brace.
std::string message(const std::function<void(JsonWriter&)>& rest) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("jsonrpc");
  writer.String("2.0");
  rest(writer);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void writeId(JsonWriter& writer, const std::string& id) {
  writer.Key("id");
  // The text was written by a JsonWriter from the request's own id.
  writer.RawValue(id.c_str(), id.size(), rapidjson::kStringType);
}

void writePlace(JsonWriter& writer, const char* key, const Place& at) {
  writer.Key(key);
  writer.StartObject();
  writer.Key("line");
  writer.Uint64(at.line);
  writer.Key("character");
  writer.Uint64(at.character);
  writer.EndObject();
}
}  // namespace

const rapidjson::Value* member(const rapidjson::Value* object, const char* name) {
  if (object == nullptr || !object->IsObject()) return nullptr;
  const auto found = object->FindMember(name);
  return found == object->MemberEnd() ? nullptr : &found->value;
}

std::string stringMember(const rapidjson::Value* object, const char* name) {
  const rapidjson::Value* value = member(object, name);
  return value != nullptr && value->IsString()
             ? std::string(value->GetString(), value->GetStringLength())
             : std::string();
}

std::string idText(const rapidjson::Value& message) {
  const rapidjson::Value* id = member(&message, "id");
  if (id == nullptr || !(id->IsString() || id->IsInt64())) return "null";
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  id->Accept(writer);
  return buffer.GetString();
}

std::string documentUri(const rapidjson::Value* params) {
  return pmc_cfg_api::uriWithBytesEncoded(stringMember(member(params, "textDocument"), "uri"));
}

Place positionOf(const rapidjson::Value* params) {
  const rapidjson::Value* position = member(params, "position");
  const rapidjson::Value* line = member(position, "line");
  const rapidjson::Value* character = member(position, "character");
  Place place;
  if (line != nullptr && line->IsUint64()) place.line = line->GetUint64();
  if (character != nullptr && character->IsUint64()) place.character = character->GetUint64();
  return place;
}

std::string uriOfSystemPath(const std::string& path) {
  return pmc_cfg_api::fileUriOfPath(pmc_cfg_api::utf8OfPath(path), windowsPaths,
                                    pmc_cfg_api::UriColons::encoded);
}

std::string systemPathOfUri(const std::string& uri) {
  return pmc_cfg_api::pathOfUtf8(pmc_cfg_api::pathOfFileUri(uri, windowsPaths));
}

void writeText(JsonWriter& writer, const std::string& text) {
  writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

void writeRange(JsonWriter& writer, const Place& start, const Place& end) {
  writer.Key("range");
  writer.StartObject();
  writePlace(writer, "start", start);
  writePlace(writer, "end", end);
  writer.EndObject();
}

std::string responseMessage(const std::string& id, const WriteValue& result) {
  return message([&](JsonWriter& writer) {
    writeId(writer, id);
    writer.Key("result");
    result(writer);
  });
}

std::string errorMessage(const std::string& id, int code, const std::string& text) {
  return message([&](JsonWriter& writer) {
    writeId(writer, id);
    writer.Key("error");
    writer.StartObject();
    writer.Key("code");
    writer.Int(code);
    writer.Key("message");
    writeText(writer, text);
    writer.EndObject();
  });
}

std::string requestMessage(const std::string& id, const char* method, const WriteValue& params) {
  return message([&](JsonWriter& writer) {
    writeId(writer, id);
    writer.Key("method");
    writer.String(method);
    writer.Key("params");
    params(writer);
  });
}

std::string notificationMessage(const char* method, const WriteValue& params) {
  return message([&](JsonWriter& writer) {
    writer.Key("method");
    writer.String(method);
    writer.Key("params");
    params(writer);
  });
}
}  // namespace pmc_harness::lsp
