#ifndef PMC_CFG_API_TOOLS_RENDER_UTF8_JSON_WRITER_H_
#define PMC_CFG_API_TOOLS_RENDER_UTF8_JSON_WRITER_H_

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <string_view>

#include "report/check_report.h"

namespace pmc_harness {
// The writer of the harness's JSON texts, and the one way text gets into one: each key and
// string value is repaired to valid UTF-8 on its way in and escaped for whoever prints it
// (jsonStringOfText, report/check_report.h), since what the plug-in answers and logs,
// the files it names and what the user hands over may hold any bytes. Only the calls below are
// reachable, so no text can get around the repair but the parts of a check report that its codec
// wrote, which it has repaired already.
class Utf8JsonWriter : private rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  explicit Utf8JsonWriter(rapidjson::StringBuffer& buffer) : Writer(buffer) {}

  using Writer::Bool;
  using Writer::EndArray;
  using Writer::EndObject;
  using Writer::Int;
  using Writer::Null;
  using Writer::StartArray;
  using Writer::StartObject;
  using Writer::Uint;
  using Writer::Uint64;

  // A key is a string in a key's place, written as String writes it.
  void Key(std::string_view text) { String(text); }
  void String(std::string_view text) {
    const std::string json = pmc_cfg_api::jsonStringOfText(text);
    Writer::RawValue(json.data(), json.size(), rapidjson::kStringType);
  }
  // A value of type `type` as writeCheckedSourceJson or writeCheckProblemsJson wrote it
  // (report/check_report.h), which is valid UTF-8 as it stands.
  void CheckReportPart(std::string_view json, rapidjson::Type type) {
    Writer::RawValue(json.data(), json.size(), type);
  }
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_UTF8_JSON_WRITER_H_
