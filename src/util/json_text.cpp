#include "util/json_text.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace pmc_cfg_api {
namespace {
// Forwards the reader's events to the document being built, refusing any nesting beyond the
// limit.
class DepthLimitedHandler {
 public:
  explicit DepthLimitedHandler(rapidjson::Document& target) : target(target) {}

  bool Null() { return target.Null(); }
  bool Bool(bool b) { return target.Bool(b); }
  bool Int(int i) { return target.Int(i); }
  bool Uint(unsigned i) { return target.Uint(i); }
  bool Int64(int64_t i) { return target.Int64(i); }
  bool Uint64(uint64_t i) { return target.Uint64(i); }
  bool Double(double d) { return target.Double(d); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
    return target.RawNumber(text, length, copy);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return target.String(text, length, copy);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return target.Key(text, length, copy);
  }
  bool StartObject() { return enter() && target.StartObject(); }
  bool EndObject(rapidjson::SizeType count) {
    --depth;
    return target.EndObject(count);
  }
  bool StartArray() { return enter() && target.StartArray(); }
  bool EndArray(rapidjson::SizeType count) {
    --depth;
    return target.EndArray(count);
  }

 private:
  bool enter() { return ++depth <= maxJsonDepth; }

  rapidjson::Document& target;
  unsigned int depth = 0;
};

struct IterativeParse {
  bool operator()(rapidjson::Document& document) {
    DepthLimitedHandler handler(document);
    rapidjson::StringStream stream(text);
    rapidjson::Reader reader;
    parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError();
    return parsed;
  }

  const char* text;
  bool parsed = false;
};
}  // namespace

bool parseJson(const std::string& text, rapidjson::Document& document) {
  return parseJson(text.c_str(), document);
}

bool parseJson(const char* text, rapidjson::Document& document) {
  IterativeParse parse{text};
  document.Populate(parse);
  if (!parse.parsed) document.SetNull();
  return parse.parsed;
}

std::string writeJson(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}
}  // namespace pmc_cfg_api
