#ifndef PMC_CFG_API_SRC_UTIL_JSON_TEXT_H_
#define PMC_CFG_API_SRC_UTIL_JSON_TEXT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "pmc_cfg_api/json_value.h"

namespace pmc_cfg_api {
// How deeply arrays and objects may nest in a JSON text the plug-in reads. Nothing the plug-in
// reads needs more than a few levels; the limit keeps hostile texts from exhausting the stack
// when a value is copied or written back.
constexpr unsigned int maxJsonDepth = 256;

// A document whose parser stack is pooled like its values, so that a LocalJsonDocument can keep
// both in buffers of its own. Its values are JsonValue.
using PooledJsonDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, JsonPoolAllocator, JsonPoolAllocator>;

// A document for a small text (a request, its arguments): its values, its stack and the reader's
// stack start in buffers inside the object, so that parsing such a text takes nothing from the
// heap; a larger text goes on in heap chunks as a JsonDocument would. Meant to live on the
// stack of one call; neither copied nor moved, since the document points into the object.
class LocalJsonDocument {
 public:
  LocalJsonDocument()
      : valueAllocator(valueBuffer, sizeof valueBuffer),
        stackAllocator(stackBuffer, sizeof stackBuffer),
        readerAllocator(readerBuffer, sizeof readerBuffer),
        document(&valueAllocator, documentStackBytes, &stackAllocator) {}
  LocalJsonDocument(const LocalJsonDocument&) = delete;
  LocalJsonDocument& operator=(const LocalJsonDocument&) = delete;

  PooledJsonDocument& get() { return document; }
  const PooledJsonDocument& get() const { return document; }
  // The pool the reader takes its stack from.
  JsonPoolAllocator& readerStack() { return readerAllocator; }

 private:
  // The first stack block of a document holds 32 values; the buffers leave room for the pools'
  // headers.
  static constexpr std::size_t documentStackBytes = 32 * sizeof(JsonValue);
  alignas(16) char valueBuffer[2048];
  alignas(16) char stackBuffer[documentStackBytes + 64];
  alignas(16) char readerBuffer[320];
  JsonPoolAllocator valueAllocator;
  JsonPoolAllocator stackAllocator;
  JsonPoolAllocator readerAllocator;
  PooledJsonDocument document;
};

// A mutable copy of a text, up to its first zero byte, for an in-place parse: kept in a buffer
// inside the object when it is small, on the heap otherwise. Neither copied nor moved.
class ParseBuffer {
 public:
  explicit ParseBuffer(const char* text);
  ParseBuffer(const ParseBuffer&) = delete;
  ParseBuffer& operator=(const ParseBuffer&) = delete;

  // The copy, zero-terminated.
  char* data() { return text; }

 private:
  char local[512];
  std::unique_ptr<char[]> heap;
  char* text;
};

// Parses `text`, up to its first zero byte, as one standard JSON document (no comments, no
// trailing commas, white space around the value, nothing after it) without recursion. Answers
// false, leaving `document` null, for text that does not parse or nests deeper than
// `maxJsonDepth`.
bool parseJson(const std::string& text, JsonDocument& document);
// The same for a zero-terminated text.
bool parseJson(const char* text, JsonDocument& document);
// The same into a local document, taking nothing from the heap for a small text.
bool parseJson(const char* text, LocalJsonDocument& document);
// The same in place: the document's strings lie in `text`, which the parse rewrites; `text` must
// outlive the document.
bool parseJsonInPlace(char* text, LocalJsonDocument& document);
// The same into a pooled document.
bool parseJson(const char* text, PooledJsonDocument& document);
// The same for exactly the bytes of `text` (a zero byte among them is no end but a fault), into
// a document of rapidjson's own allocators, as a program beside the plug-in reads a message.
bool parseJson(std::string_view text, rapidjson::Document& document);

// `value` as compact JSON text.
std::string writeJson(const JsonValue& value);
// Appends `value` as compact JSON text to `out`: the text writeJson answers.
void appendJson(std::string& out, const JsonValue& value);
// Appends `text` as a JSON string to `out`, quoted and escaped as rapidjson's Writer escapes:
// '"', '\\' and the control characters (\b \f \n \r \t short, the others \u00XX with upper-case
// hex digits), every other byte as it is.
void appendJsonString(std::string& out, std::string_view text);
// Appends `number` in decimal to `out`, as rapidjson's Writer writes an int.
void appendJsonInteger(std::string& out, int number);

// The text of a JSON string up to its first zero character. `value` must be a string.
inline std::string jsonText(const JsonValue& value) { return value.GetString(); }

// The value of the member `name` of `object` when `object` is an object whose member `name` is a
// string; null when it is no object, has no such member, or the member is no string. The value
// lies in `object`. For any rapidjson value or document: JsonValue, a JsonDocument, or
// rapidjson's own Value and Document alike.
template <typename Value>
const typename Value::ValueType* findStringMember(const Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const auto member = object.FindMember(name);
  if (member == object.MemberEnd() || !member->value.IsString()) return nullptr;
  return &member->value;
}
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_JSON_TEXT_H_
