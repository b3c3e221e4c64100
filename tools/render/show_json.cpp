#include "tools/render/show_json.h"

#include "tools/host_sim/trace_kinds.h"
#include "tools/render/utf8_json_writer.h"

namespace pmc_harness {
namespace {
const char* taskType(StepTask::Kind kind) {
  switch (kind) {
    case StepTask::Kind::RegisterSet:
      return "register-set";
    case StepTask::Kind::Script:
      return "script";
    case StepTask::Kind::Message:
      return "message";
    case StepTask::Kind::Other:
      break;
  }
  return "other";
}

void writeWrite(Utf8JsonWriter& json, const RegisterWrite& write) {
  json.StartObject();
  json.Key("register");
  json.String(write.name);
  json.Key("offset");
  json.Uint64(write.offset);
  json.Key("value");
  json.Uint(write.value);
  json.Key("before");
  json.Uint(write.before);
  json.Key("mask");
  json.Uint(write.mask);
  json.Key("after");
  json.Uint(write.after());
  json.Key("changed");
  json.Uint(write.changed());
  json.Key("fields");
  json.StartArray();
  for (const FieldWrite& field : write.fields) {
    const std::uint64_t ones = field.width >= 32 ? 0xFFFFFFFFull : ((1ull << field.width) - 1);
    const std::uint32_t after =
        field.lsb >= 32 ? 0 : static_cast<std::uint32_t>((write.after() >> field.lsb) & ones);
    json.StartObject();
    json.Key("name");
    json.String(field.name);
    json.Key("lsb");
    json.Uint(field.lsb);
    json.Key("width");
    json.Uint(field.width);
    json.Key("value");
    json.Uint(after);
    json.Key("before");
    json.Uint(field.before);
    json.Key("changed");
    json.Bool(after != field.before);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}
}  // namespace

std::string showJson(const TreeWrites& writes) {
  rapidjson::StringBuffer buffer;
  Utf8JsonWriter json(buffer);
  json.StartObject();
  json.Key("top");
  json.String(writes.topFile);
  json.Key("sources");
  json.StartArray();
  for (const TreeSource& source : writes.sources) {
    json.StartObject();
    json.Key("name");
    json.String(source.name);
    json.Key("file");
    json.String(source.file);
    json.EndObject();
  }
  json.EndArray();
  json.Key("steps");
  json.StartArray();
  for (const StepWrites& step : writes.steps) {
    json.StartObject();
    json.Key("source");
    json.String(step.source);
    json.Key("kind");
    json.Int(step.kind);
    json.Key("title");
    json.String(traceKindTitle(step.kind));
    json.Key("enabled");
    json.Bool(step.enabled);
    json.Key("panelEnabled");
    json.Bool(step.panelEnabled);
    json.Key("description");
    json.String(step.description);
    json.Key("tasks");
    json.StartArray();
    for (const StepTask& task : step.tasks) {
      json.StartObject();
      json.Key("type");
      json.String(taskType(task.kind));
      json.Key("name");
      json.String(task.name);
      json.Key("description");
      json.String(task.description);
      json.Key("valid");
      json.Bool(task.valid);
      json.Key("writes");
      json.StartArray();
      for (const RegisterWrite& write : task.writes) writeWrite(json, write);
      json.EndArray();
      json.Key("script");
      json.String(task.script);
      json.Key("function");
      json.String(task.function);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}
}  // namespace pmc_harness
