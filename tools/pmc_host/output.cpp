#include "tools/pmc_host/output.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string_view>

#include "host/cfg_task.h"
#include "host/configuration.h"
#include "host/reg_set.h"
#include "host/register.h"
#include "tools/pmc_host/utf8_repair.h"

namespace pmc_harness {
namespace {
// The writer of every JSON line, and the one way text gets into one: each key and string value
// is repaired to valid UTF-8 on its way in, since what the plug-in answers and logs, and what the
// user hands over, may hold any bytes. Only the calls below are reachable, so no text can get
// around the repair.
class JsonWriter : private rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  explicit JsonWriter(rapidjson::StringBuffer& buffer) : Writer(buffer) {}

  using Writer::Bool;
  using Writer::EndArray;
  using Writer::EndObject;
  using Writer::Int;
  using Writer::StartArray;
  using Writer::StartObject;
  using Writer::Uint;

  void Key(std::string_view text) {
    const std::string valid = repairUtf8(text);
    Writer::Key(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  }
  void String(std::string_view text) {
    const std::string valid = repairUtf8(text);
    Writer::String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  }
};

// Plain lines start with a label padded to this width, so that their values line up.
constexpr int labelWidth = 10;

void writeMember(JsonWriter& writer, std::string_view key, std::string_view text) {
  writer.Key(key);
  writer.String(text);
}

void emit(std::FILE* stream, const char* text, std::size_t size) {
  std::fwrite(text, 1, size, stream);
  std::fflush(stream);
}

void emitJson(const rapidjson::StringBuffer& buffer) {
  std::string line(buffer.GetString(), buffer.GetSize());
  line += '\n';
  emit(stdout, line.data(), line.size());
}

void emitPlain(const std::string& text) { emit(stdout, text.data(), text.size()); }

// "label     " followed by `value`.
std::string labelled(const std::string& label, const std::string& value) {
  std::ostringstream line;
  line << std::left << std::setw(labelWidth) << label << value << '\n';
  return line.str();
}

// Every line of `text` (a final newline ends the last line rather than starting another),
// prefixed with `indent`.
std::string indentLines(const std::string& text, const std::string& indent) {
  std::string result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result += indent + text.substr(start, end - start) + '\n';
    start = end + 1;
  }
  return result;
}

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

void writeRegisters(JsonWriter& writer, const std::map<std::string, std::uint32_t>& registers) {
  writer.StartObject();
  for (const auto& [name, value] : registers) {
    writer.Key(name);
    writer.Uint(value);
  }
  writer.EndObject();
}

// One aligned line per register: name, hexadecimal and decimal value.
std::string plainRegisters(const std::map<std::string, std::uint32_t>& registers,
                           const std::string& indent) {
  if (registers.empty()) return indent + "(no register written or set)\n";
  std::size_t width = 0;
  for (const auto& entry : registers) width = std::max(width, entry.first.size());
  std::ostringstream text;
  for (const auto& [name, value] : registers) {
    text << indent << std::left << std::setw(static_cast<int>(width)) << name << "  "
         << hex32(value) << "  (" << value << ")\n";
  }
  return text.str();
}

void writeTask(JsonWriter& writer, qel::CfgTask* task) {
  writer.StartObject();
  if (task == nullptr) {
    writeMember(writer, "type", "none");
    writer.EndObject();
    return;
  }
  if (auto* set = dynamic_cast<qel::RegSet*>(task)) {
    writeMember(writer, "type", "register_set");
    writeMember(writer, "name", set->name());
    writeMember(writer, "description", set->description());
    writer.Key("commands");
    writer.StartArray();
    for (const qel::RegCommand& command : set->cmds) {
      writer.StartObject();
      writeMember(writer, "op", command.op() == qel::RegCommand::Op::Write ? "write" : "read");
      if (const qel::Register* reg = command.reg()) {
        writeMember(writer, "register", reg->name());
        writer.Key("value");
        writer.Uint(reg->value());
      }
      writer.EndObject();
    }
    writer.EndArray();
  } else if (auto* message = dynamic_cast<qel::CfgMsg*>(task)) {
    writeMember(writer, "type", "message");
    writeMember(writer, "description", message->description());
    writer.Key("attrs");
    writer.StartObject();
    for (const auto& [key, value] : message->attrs()) writeMember(writer, key, value);
    writer.EndObject();
    writeMember(writer, "message", message->message());
  } else {
    writeMember(writer, "type", task->typeName());
    writeMember(writer, "description", task->description());
  }
  writer.EndObject();
}

void writeConfiguration(JsonWriter& writer, const qel::Configuration& configuration) {
  writer.StartObject();
  writeMember(writer, "label", configuration.label());
  writeMember(writer, "description", configuration.description());
  writer.Key("tasks");
  writer.StartArray();
  for (qel::CfgTask* task : configuration.cfg_tasks()) writeTask(writer, task);
  writer.EndArray();
  writer.Key("configurations");
  writer.StartArray();
  for (const qel::Configuration& nested : configuration.configurations()) {
    writeConfiguration(writer, nested);
  }
  writer.EndArray();
  writer.EndObject();
}

std::string plainAttrs(const std::map<std::string, std::string>& attrs) {
  std::string text;
  for (const auto& [key, value] : attrs) text += " [" + key + "=" + value + "]";
  return text;
}

void plainTask(std::ostringstream& text, qel::CfgTask* task, const std::string& indent) {
  if (task == nullptr) {
    text << indent << "task (none)\n";
    return;
  }
  if (auto* set = dynamic_cast<qel::RegSet*>(task)) {
    text << indent << "register set " << set->name() << ": " << set->description()
         << plainAttrs(set->attrs()) << '\n';
    if (set->cmds.empty()) text << indent << "  (no commands)\n";
    for (const qel::RegCommand& command : set->cmds)
      text << indent << "  " << command.to_str() << '\n';
  } else if (auto* message = dynamic_cast<qel::CfgMsg*>(task)) {
    text << indent << "message " << message->name() << ": " << message->description()
         << plainAttrs(message->attrs()) << '\n';
    text << indentLines(message->message(), indent + "  | ");
  } else {
    text << indent << "task " << task->typeName() << ": " << task->description()
         << plainAttrs(task->attrs()) << '\n';
  }
}

void plainConfiguration(std::ostringstream& text, const qel::Configuration& configuration,
                        const std::string& indent) {
  text << indent << "configuration";
  if (!configuration.label().empty()) text << " \"" << configuration.label() << "\"";
  if (!configuration.description().empty()) text << ": " << configuration.description();
  text << '\n';
  const std::string inner = indent + "  ";
  const std::vector<qel::CfgTask*> tasks = configuration.cfg_tasks();
  if (tasks.empty() && configuration.configurations().empty()) text << inner << "(empty)\n";
  for (qel::CfgTask* task : tasks) plainTask(text, task, inner);
  for (const qel::Configuration& nested : configuration.configurations()) {
    plainConfiguration(text, nested, inner);
  }
}

std::string kindLabel(const char* command, int kind) {
  std::string label = std::string(command) + " " + std::to_string(kind);
  const std::string title = Output::kindTitle(kind);
  if (!title.empty()) label += " (" + title + ")";
  return label;
}

const char* levelName(int level) {
  switch (level) {
    case 0:
      return "debug";
    case 1:
      return "info";
    case 2:
      return "warning";
    case 3:
      return "error";
    default:
      return "level ?";
  }
}
}  // namespace

Output::Output(bool jsonLines) : json(jsonLines) {}

std::string Output::kindTitle(int kind) {
  switch (kind) {
    case 0:
      return "Start Trace Config";
    case 1:
      return "Stop Trace Config";
    case 2:
      return "Perf Config";
    default:
      return {};
  }
}

void Output::initResult(bool result) {
  if (!json) return emitPlain(labelled("init", result ? "true" : "false"));
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "cmd", "init");
  writer.Key("result");
  writer.Bool(result);
  writer.EndObject();
  emitJson(buffer);
}

void Output::apiName(const std::string& name) {
  if (!json) return emitPlain(labelled("name", name));
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "cmd", "name");
  writeMember(writer, "name", name);
  writer.EndObject();
  emitJson(buffer);
}

void Output::response(const std::string& answer, int status) {
  if (!json) {
    return emitPlain(labelled("request", "status " + std::to_string(status) + ": " + answer));
  }
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "cmd", "request");
  writeMember(writer, "answer", answer);
  writer.Key("status");
  writer.Int(status);
  writer.EndObject();
  emitJson(buffer);
}

void Output::configuration(int kind, const qel::Configuration& configuration) {
  if (!json) {
    std::ostringstream text;
    text << kindLabel("config", kind) << '\n';
    plainConfiguration(text, configuration, "  ");
    return emitPlain(text.str());
  }
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "cmd", "config");
  writer.Key("kind");
  writer.Int(kind);
  writer.Key("configuration");
  writeConfiguration(writer, configuration);
  writer.EndObject();
  emitJson(buffer);
}

void Output::applied(int kind, const std::vector<TaskOutcome>& tasks,
                     const std::map<std::string, std::uint32_t>& registers) {
  if (!json) {
    std::size_t appliedCount = 0;
    for (const TaskOutcome& task : tasks) appliedCount += task.applied ? 1 : 0;
    std::ostringstream text;
    text << kindLabel("apply", kind) << ": " << appliedCount << " of " << tasks.size()
         << " task(s) applied\n";
    for (const TaskOutcome& task : tasks) {
      text << "  " << std::left << std::setw(8) << (task.applied ? "ok" : "FAILED")
           << task.description << '\n';
      text << indentLines(task.message, "          ");
    }
    text << "  registers\n" << plainRegisters(registers, "    ");
    return emitPlain(text.str());
  }
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "cmd", "apply");
  writer.Key("kind");
  writer.Int(kind);
  writer.Key("tasks");
  writer.StartArray();
  for (const TaskOutcome& task : tasks) {
    writer.StartObject();
    writeMember(writer, "description", task.description);
    writer.Key("ok");
    writer.Bool(task.applied);
    writeMember(writer, "message", task.message);
    writer.EndObject();
  }
  writer.EndArray();
  writer.Key("registers");
  writeRegisters(writer, registers);
  writer.EndObject();
  emitJson(buffer);
}

void Output::savedState(const std::string& state) {
  if (!json) return emitPlain(labelled("save", state));
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "cmd", "save");
  writeMember(writer, "state", state);
  writer.EndObject();
  emitJson(buffer);
}

void Output::restoreResult(bool result) {
  if (!json) return emitPlain(labelled("restore", result ? "true" : "false"));
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "cmd", "restore");
  writer.Key("result");
  writer.Bool(result);
  writer.EndObject();
  emitJson(buffer);
}

void Output::registers(const std::map<std::string, std::uint32_t>& registers) {
  if (!json) return emitPlain("registers\n" + plainRegisters(registers, "  "));
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "cmd", "registers");
  writer.Key("registers");
  writeRegisters(writer, registers);
  writer.EndObject();
  emitJson(buffer);
}

void Output::logLine(int level, const char* text) {
  if (text == nullptr) return;
  const std::string line(text);
  if (!json) return emit(stderr, line.data(), line.size());
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "event", "log");
  writer.Key("level");
  writer.Int(level);
  writeMember(writer, "text", line);
  writer.EndObject();
  emitJson(buffer);
}

void Output::notification(const std::string& text) {
  if (!json) return emitPlain(labelled("notify", text));
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "event", "notification");
  writeMember(writer, "text", text);
  writer.EndObject();
  emitJson(buffer);
}

void Output::systemLog(const std::string& messageJson) {
  rapidjson::Document message;
  message.Parse(messageJson.data(), messageJson.size());
  const bool isObject = !message.HasParseError() && message.IsObject();
  std::string source;
  std::string text;
  int level = -1;
  if (isObject) {
    const auto sourceMember = message.FindMember("source");
    if (sourceMember != message.MemberEnd() && sourceMember->value.IsString()) {
      source.assign(sourceMember->value.GetString(), sourceMember->value.GetStringLength());
    }
    const auto levelMember = message.FindMember("level");
    if (levelMember != message.MemberEnd() && levelMember->value.IsInt()) {
      level = levelMember->value.GetInt();
    }
    const auto textMember = message.FindMember("message");
    if (textMember != message.MemberEnd() && textMember->value.IsString()) {
      text.assign(textMember->value.GetString(), textMember->value.GetStringLength());
    }
  }

  if (!json) {
    if (!isObject) return emitPlain(labelled("syslog", messageJson));
    return emitPlain(labelled("syslog", "[" + source + "] " + levelName(level) + ": " + text));
  }
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, "event", "system_log");
  if (isObject) {
    writeMember(writer, "source", source);
    writer.Key("level");
    writer.Int(level);
    writeMember(writer, "message", text);
  } else {
    // Not the form the router promises: pass the text on as it came.
    writeMember(writer, "text", messageJson);
  }
  writer.EndObject();
  emitJson(buffer);
}
}  // namespace pmc_harness
