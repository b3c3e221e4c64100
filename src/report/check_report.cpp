#include "report/check_report.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <utility>

#include "pmc_cfg_api/json_value.h"
#include "util/host_path.h"
#include "util/json_text.h"
#include "util/utf8_text.h"

namespace pmc_cfg_api {
namespace {
using JsonBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonAllocator>;
using JsonWriter =
    rapidjson::Writer<JsonBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

// Whether `codePoint` is written as \uXXXX although JSON allows it as it is: DEL, a C1 control,
// a bidirectional control or a line or paragraph separator.
bool escapedForReaders(char32_t codePoint) {
  return (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x061C || codePoint == 0x200E ||
         codePoint == 0x200F || (codePoint >= 0x202A && codePoint <= 0x202E) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0x2028 || codePoint == 0x2029;
}

void appendUnicodeEscape(std::string& out, char32_t codePoint) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(codePoint >> shift) & 0xF];
}

// Texts from the files are bytes as the files hold them, written as jsonStringOfText says.
void writeText(JsonWriter& writer, const std::string& text) {
  const std::string json = jsonStringOfText(text);
  writer.RawValue(json.data(), json.size(), rapidjson::kStringType);
}

// The member `key`: `text`, or null when it is empty and `emptyIsNull`.
void writeMember(JsonWriter& writer, const char* key, const std::string& text, bool emptyIsNull) {
  writer.Key(key);
  if (emptyIsNull && text.empty()) {
    writer.Null();
  } else {
    writeText(writer, text);
  }
}

// The member `key`: `number`, or null when it is 0 (unknown).
void writeNumber(JsonWriter& writer, const char* key, std::size_t number) {
  writer.Key(key);
  if (number == 0) {
    writer.Null();
  } else {
    writer.Uint64(number);
  }
}

void writePlace(JsonWriter& writer, const char* key, const Place& place) {
  writer.Key(key);
  writer.StartObject();
  writer.Key("line");
  writer.Uint64(place.line);
  writer.Key("column");
  writer.Uint64(place.column);
  writer.Key("offset");
  writer.Uint64(place.offset);
  writer.EndObject();
}

void writeRange(JsonWriter& writer, const Range& range) {
  writer.Key("range");
  writer.StartObject();
  writePlace(writer, "start", range.start);
  writePlace(writer, "end", range.end);
  writer.EndObject();
}

void writeProblemArray(JsonWriter& writer, const std::vector<CheckProblem>& problems) {
  writer.StartArray();
  for (const CheckProblem& problem : problems) {
    writer.StartObject();
    writeMember(writer, "level", levelName(problem.level), false);
    writeMember(writer, "file", utf8OfPath(problem.file), true);
    writeNumber(writer, "line", problem.line);
    writeNumber(writer, "column", problem.line != 0 ? problem.column : 0);
    writeMember(writer, "text", problem.text, false);
    writeMember(writer, "rule", problem.rule, true);
    if (!problem.lookup.empty()) writeMember(writer, "lookup", problem.lookup, false);
    if (!problem.suggestion.empty()) {
      writeMember(writer, "suggestion", problem.suggestion, false);
      writeMember(writer, "replaces", problem.replaces, false);
    }
    if (problem.stops) {
      writer.Key("stops");
      writer.Bool(true);
    }
    if (problem.range.start.line != 0) writeRange(writer, problem.range);
    if (!problem.fix.empty()) {
      writer.Key("fix");
      writer.StartArray();
      for (const Edit& edit : problem.fix) {
        writer.StartObject();
        writeRange(writer, edit.range);
        writeMember(writer, "text", edit.text, false);
        writer.EndObject();
      }
      writer.EndArray();
      if (problem.unsafeFix) writeMember(writer, "fixSafety", "unsafe", false);
    }
    if (!problem.elementPath.empty())
      writeMember(writer, "elementPath", problem.elementPath, false);
    if (problem.suppressed) {
      writer.Key("suppressed");
      writer.Bool(true);
      if (!problem.justification.empty()) {
        writeMember(writer, "justification", problem.justification, false);
      }
    }
    writer.EndObject();
  }
  writer.EndArray();
}

void writeProblems(JsonWriter& writer, const std::vector<CheckProblem>& problems) {
  writer.Key("problems");
  writeProblemArray(writer, problems);
}

void writeSource(JsonWriter& writer, const CheckedSource& source) {
  writer.StartObject();
  writeMember(writer, "name", source.name, false);
  writeMember(writer, "file", utf8OfPath(source.file), true);
  writeMember(writer, "mode", source.mode, true);
  writer.Key("registers");
  writer.StartArray();
  for (const CheckedRegister& entry : source.registers) {
    writer.StartObject();
    writeMember(writer, "set", entry.set, false);
    writeMember(writer, "name", entry.name, false);
    writer.Key("fields");
    writer.StartArray();
    for (const std::string& field : entry.fields) writeText(writer, field);
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  writeMember(writer, "script", utf8OfPath(source.script), true);
  writeProblems(writer, source.problems);
  writer.EndObject();
}

// The string member `key` of `object`, or the empty text.
std::string textOf(const JsonValue& object, const char* key) {
  const JsonValue* const member = findStringMember(object, key);
  return member != nullptr ? std::string(member->GetString(), member->GetStringLength())
                           : std::string();
}

// The array member `key` of `object`, or null.
const JsonValue* arrayOf(const JsonValue& object, const char* key) {
  const auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsArray() ? &member->value : nullptr;
}

// The unsigned member `key` of `object`, or 0.
std::size_t numberOf(const JsonValue& object, const char* key) {
  const auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsUint64()
             ? static_cast<std::size_t>(member->value.GetUint64())
             : 0;
}

// The object member `key` of `object`, or null.
const JsonValue* objectOf(const JsonValue& object, const char* key) {
  const auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsObject() ? &member->value : nullptr;
}

Place readPlace(const JsonValue* object) {
  if (object == nullptr) return {};
  return {numberOf(*object, "line"), numberOf(*object, "column"), numberOf(*object, "offset")};
}

// The member "range" of `object`; of line 0 when it is missing.
Range readRange(const JsonValue& object) {
  const JsonValue* const range = objectOf(object, "range");
  if (range == nullptr) return {};
  return {readPlace(objectOf(*range, "start")), readPlace(objectOf(*range, "end"))};
}

std::vector<Edit> readFix(const JsonValue& object) {
  std::vector<Edit> fix;
  const JsonValue* const array = arrayOf(object, "fix");
  if (array == nullptr) return fix;
  for (const JsonValue& entry : array->GetArray()) {
    if (entry.IsObject()) fix.push_back({readRange(entry), textOf(entry, "text")});
  }
  return fix;
}

std::vector<CheckProblem> readProblems(const JsonValue& object) {
  std::vector<CheckProblem> problems;
  const JsonValue* const array = arrayOf(object, "problems");
  if (array == nullptr) return problems;
  for (const JsonValue& entry : array->GetArray()) {
    if (!entry.IsObject()) continue;
    CheckProblem problem;
    const std::string level = textOf(entry, "level");
    problem.level = level == "error"  ? RuleLevel::error
                    : level == "note" ? RuleLevel::note
                                      : RuleLevel::warning;
    problem.file = pathOfUtf8(textOf(entry, "file"));
    problem.line = numberOf(entry, "line");
    problem.column = numberOf(entry, "column");
    problem.text = textOf(entry, "text");
    problem.rule = textOf(entry, "rule");
    problem.lookup = textOf(entry, "lookup");
    problem.suggestion = textOf(entry, "suggestion");
    problem.replaces = textOf(entry, "replaces");
    const auto stops = entry.FindMember("stops");
    problem.stops = stops != entry.MemberEnd() && stops->value.IsTrue();
    problem.range = readRange(entry);
    problem.fix = readFix(entry);
    problem.unsafeFix = !problem.fix.empty() && textOf(entry, "fixSafety") == "unsafe";
    problem.elementPath = textOf(entry, "elementPath");
    const auto suppressed = entry.FindMember("suppressed");
    problem.suppressed = suppressed != entry.MemberEnd() && suppressed->value.IsTrue();
    problem.justification = textOf(entry, "justification");
    problems.push_back(std::move(problem));
  }
  return problems;
}

CheckedSource readSource(const JsonValue& entry) {
  CheckedSource source;
  source.name = textOf(entry, "name");
  source.file = pathOfUtf8(textOf(entry, "file"));
  source.mode = textOf(entry, "mode");
  source.script = pathOfUtf8(textOf(entry, "script"));
  if (const JsonValue* const registers = arrayOf(entry, "registers")) {
    for (const JsonValue& item : registers->GetArray()) {
      if (!item.IsObject()) continue;
      CheckedRegister reg{textOf(item, "set"), textOf(item, "name"), {}};
      if (const JsonValue* const fields = arrayOf(item, "fields")) {
        for (const JsonValue& field : fields->GetArray()) {
          if (field.IsString()) reg.fields.emplace_back(field.GetString(), field.GetStringLength());
        }
      }
      source.registers.push_back(std::move(reg));
    }
  }
  source.problems = readProblems(entry);
  return source;
}
}  // namespace

std::string jsonStringOfText(std::string_view text) {
  const std::string valid = repairUtf8(text);
  std::string json = "\"";
  json.reserve(valid.size() + 2);
  std::string_view rest = valid;
  while (!rest.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = std::max<std::size_t>(decodeUtf8(rest, codePoint), 1);
    const char c = rest.front();
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\b') {
      json += "\\b";
    } else if (c == '\f') {
      json += "\\f";
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || escapedForReaders(codePoint)) {
      appendUnicodeEscape(json, codePoint);
    } else {
      json.append(rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
  json += '"';
  return json;
}

std::string writeCheckReport(const CheckFindings& findings) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "file", utf8OfPath(findings.file), true);
  writer.Key("sources");
  writer.StartArray();
  for (const CheckedSource& source : findings.sources) writeSource(writer, source);
  writer.EndArray();
  writeProblems(writer, findings.problems);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string writeCheckedSourceJson(const CheckedSource& source) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  writeSource(writer, source);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string writeCheckProblemsJson(const std::vector<CheckProblem>& problems) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  writeProblemArray(writer, problems);
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool readCheckReport(const std::string& text, CheckFindings& findings) {
  JsonDocument document;
  if (!parseJson(text, document) || !document.IsObject()) return false;
  CheckFindings read;
  read.file = pathOfUtf8(textOf(document, "file"));
  if (const JsonValue* const sources = arrayOf(document, "sources")) {
    for (const JsonValue& entry : sources->GetArray()) {
      if (entry.IsObject()) read.sources.push_back(readSource(entry));
    }
  }
  read.problems = readProblems(document);
  findings = std::move(read);
  return true;
}
}  // namespace pmc_cfg_api
