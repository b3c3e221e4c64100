#include "tools/render/wavedrom_json.h"

#include <vector>

#include "tools/render/bitfield_text.h"
#include "tools/render/utf8_json_writer.h"

namespace pmc_harness {
namespace {
// The `reg` lanes and `config` of a write, as members of the object being written.
void writeLanes(Utf8JsonWriter& json, const RegisterWrite& write) {
  json.Key("reg");
  json.StartArray();
  unsigned int next = 0;
  for (const FieldWrite& field : write.fields) {
    // Fields that overlap an earlier one or leave the register cannot be drawn in a row.
    if (field.width == 0 || field.lsb < next || field.lsb >= 32 || field.width > 32 - field.lsb)
      continue;
    if (field.lsb > next) {
      json.StartObject();
      json.Key("bits");
      json.Uint(field.lsb - next);
      json.EndObject();
    }
    json.StartObject();
    json.Key("name");
    json.String(field.name);
    json.Key("bits");
    json.Uint(field.width);
    json.Key("attr");
    const std::string change = fieldChange(field, write.after());
    const std::string after = change.substr(change.rfind(' ') + 1);
    json.String(after == change.substr(0, change.find(' ')) ? after : change);
    json.EndObject();
    next = field.lsb + field.width;
  }
  if (next < 32) {
    json.StartObject();
    json.Key("bits");
    json.Uint(32 - next);
    json.EndObject();
  }
  json.EndArray();
  json.Key("config");
  json.StartObject();
  json.Key("bits");
  json.Uint(32);
  json.EndObject();
}
}  // namespace

std::string wavedromRegister(const RegisterWrite& write) {
  rapidjson::StringBuffer buffer;
  Utf8JsonWriter json(buffer);
  json.StartObject();
  writeLanes(json, write);
  json.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string wavedromJson(const TreeWrites& writes) {
  rapidjson::StringBuffer buffer;
  Utf8JsonWriter json(buffer);
  json.StartArray();
  for (const StepWrites& step : writes.steps) {
    for (const StepTask& task : step.tasks) {
      for (const RegisterWrite& write : task.writes) {
        json.StartObject();
        json.Key("source");
        json.String(step.source);
        json.Key("kind");
        json.Int(step.kind);
        json.Key("enabled");
        json.Bool(step.enabled);
        json.Key("panelEnabled");
        json.Bool(step.panelEnabled);
        json.Key("register");
        json.String(write.name);
        writeLanes(json, write);
        json.EndObject();
      }
    }
  }
  json.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}
}  // namespace pmc_harness
