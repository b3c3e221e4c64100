#include "tools/render/json_renderer.h"

#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "host/configuration.h"
#include "report/check_report.h"
#include "tools/check/check_report.h"
#include "tools/check/fix_files.h"
#include "tools/host_sim/system_log_message.h"
#include "tools/host_sim/task_view.h"
#include "tools/render/utf8_json_writer.h"

namespace pmc_harness {
namespace {
using JsonWriter = Utf8JsonWriter;  // the writer of every JSON line

void writeMember(JsonWriter& writer, std::string_view key, std::string_view text) {
  writer.Key(key);
  writer.String(text);
}

// Prints one line: an object whose first member is {tagKey: tag} ("cmd" or "event" and what it
// names), followed by the members `writeMembers(writer)` adds.
template <typename WriteMembers>
void emitLine(std::string_view tagKey, std::string_view tag, const WriteMembers& writeMembers) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writeMember(writer, tagKey, tag);
  writeMembers(writer);
  writer.EndObject();
  std::string line(buffer.GetString(), buffer.GetSize());
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void writeRegisters(JsonWriter& writer, const RegisterValues& registers) {
  writer.Key("registers");
  writer.StartObject();
  for (const auto& [name, value] : registers) {
    writer.Key(name);
    writer.Uint(value);
  }
  writer.EndObject();
}

void writeTask(JsonWriter& writer, const TaskView& task) {
  writer.StartObject();
  switch (task.kind) {
    case TaskView::Kind::None:
      writeMember(writer, "type", "none");
      break;
    case TaskView::Kind::RegisterSet:
      writeMember(writer, "type", "register_set");
      writeMember(writer, "name", task.name);
      writeMember(writer, "description", task.description);
      writer.Key("commands");
      writer.StartArray();
      for (const RegisterCommandView& command : task.commands) {
        writer.StartObject();
        writeMember(writer, "op", command.write ? "write" : "read");
        if (command.target) {
          writeMember(writer, "register", command.target->name);
          writer.Key("value");
          writer.Uint(command.target->value);
        }
        writer.EndObject();
      }
      writer.EndArray();
      break;
    case TaskView::Kind::Message:
      writeMember(writer, "type", "message");
      writeMember(writer, "description", task.description);
      writer.Key("attrs");
      writer.StartObject();
      for (const auto& [key, value] : task.attrs) writeMember(writer, key, value);
      writer.EndObject();
      writeMember(writer, "message", task.message);
      break;
    case TaskView::Kind::Other:
      writeMember(writer, "type", task.typeName);
      writeMember(writer, "description", task.description);
      break;
  }
  writer.EndObject();
}

void writeConfiguration(JsonWriter& writer, const qel::Configuration& configuration) {
  writer.StartObject();
  writeMember(writer, "label", configuration.label());
  writeMember(writer, "description", configuration.description());
  writer.Key("tasks");
  writer.StartArray();
  for (qel::CfgTask* task : configuration.cfg_tasks()) writeTask(writer, TaskView::of(task));
  writer.EndArray();
  writer.Key("configurations");
  writer.StartArray();
  for (const qel::Configuration& nested : configuration.configurations()) {
    writeConfiguration(writer, nested);
  }
  writer.EndArray();
  writer.EndObject();
}

// `text` as a string member, or null when it is empty.
void writeMemberOrNull(JsonWriter& writer, std::string_view key, const std::string& text) {
  writer.Key(key);
  if (text.empty()) {
    writer.Null();
  } else {
    writer.String(text);
  }
}

// The member `key`: `number`, or null for 0 (unknown).
void writeNumberOrNull(JsonWriter& writer, const char* key, std::size_t number) {
  writer.Key(key);
  if (number == 0) {
    writer.Null();
  } else {
    writer.Uint64(number);
  }
}

void writeKind(JsonWriter& writer, int kind) {
  writer.Key("kind");
  writer.Int(kind);
}

void writeResult(JsonWriter& writer, bool result) {
  writer.Key("result");
  writer.Bool(result);
}

// The renderer for programs; see json_renderer.h.
class JsonRenderer final : public IRenderer {
 public:
  void initResult(bool result, const std::string& reason) override {
    emitLine("cmd", "init", [&](JsonWriter& writer) {
      writeResult(writer, result);
      if (!reason.empty()) writeMember(writer, "reason", reason);
    });
  }

  void apiName(const std::string& name) override {
    emitLine("cmd", "name", [&](JsonWriter& writer) { writeMember(writer, "name", name); });
  }

  void response(const std::string& answer, int status) override {
    emitLine("cmd", "request", [&](JsonWriter& writer) {
      writeMember(writer, "answer", answer);
      writer.Key("status");
      writer.Int(status);
    });
  }

  void configuration(int kind, const qel::Configuration& configuration) override {
    emitLine("cmd", "config", [&](JsonWriter& writer) {
      writeKind(writer, kind);
      writer.Key("configuration");
      writeConfiguration(writer, configuration);
    });
  }

  void applied(int kind, const std::vector<TaskOutcome>& tasks,
               const RegisterValues& registers) override {
    emitLine("cmd", "apply", [&](JsonWriter& writer) {
      writeKind(writer, kind);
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
      writeRegisters(writer, registers);
    });
  }

  void savedState(const std::string& state) override {
    emitLine("cmd", "save", [&](JsonWriter& writer) { writeMember(writer, "state", state); });
  }

  void restoreResult(bool result) override {
    emitLine("cmd", "restore", [&](JsonWriter& writer) { writeResult(writer, result); });
  }

  void registers(const RegisterValues& registers) override {
    emitLine("cmd", "registers", [&](JsonWriter& writer) { writeRegisters(writer, registers); });
  }

  void check(const CheckReport& report) override {
    emitLine("cmd", "check", [&](JsonWriter& writer) {
      const std::size_t errors = report.errors();
      writer.Key("ok");
      writer.Bool(errors == 0);
      writer.Key("errors");
      writer.Uint64(errors);
      writer.Key("warnings");
      writer.Uint64(report.warnings());
      // The sources and problems as the plug-in's report has them, written by its codec.
      writer.Key("sources");
      writer.StartArray();
      for (const CheckedSource& source : report.sources) {
        writer.CheckReportPart(pmc_cfg_api::writeCheckedSourceJson(source), rapidjson::kObjectType);
      }
      writer.EndArray();
      writer.Key("problems");
      writer.CheckReportPart(pmc_cfg_api::writeCheckProblemsJson(report.problems),
                             rapidjson::kArrayType);
      writeMemberOrNull(writer, "file", report.file);
    });
  }

  void fixed(const FixResult& fixes) override {
    // A --diff made nothing: its diff says what it would make.
    for (const AppliedFix& fix : fixes.diff.empty() ? fixes.applied : std::vector<AppliedFix>{}) {
      emitLine("cmd", "fixed", [&](JsonWriter& writer) {
        writeMember(writer, "file", fix.file);
        writeNumberOrNull(writer, "line", fix.line);
        writeNumberOrNull(writer, "column", fix.column);
        writeMember(writer, "from", fix.from);
        writeMember(writer, "to", fix.to);
        writeMemberOrNull(writer, "rule", fix.rule);
      });
    }
    for (const std::string& error : fixes.errors) {
      emitLine("cmd", "fixed", [&](JsonWriter& writer) { writeMember(writer, "error", error); });
    }
    for (const std::string& note : fixes.notes) {
      emitLine("cmd", "fixed", [&](JsonWriter& writer) { writeMember(writer, "note", note); });
    }
    if (!fixes.diff.empty()) {
      emitLine("cmd", "fixed",
               [&](JsonWriter& writer) { writeMember(writer, "diff", fixes.diff); });
    }
  }

  void logLine(int level, const std::string& text) override {
    emitLine("event", "log", [&](JsonWriter& writer) {
      writer.Key("level");
      writer.Int(level);
      writeMember(writer, "text", text);
    });
  }

  void notification(const std::string& text) override {
    emitLine("event", "notification",
             [&](JsonWriter& writer) { writeMember(writer, "text", text); });
  }

  void systemLog(const SystemLogMessage& message) override {
    emitLine("event", "system_log", [&](JsonWriter& writer) {
      if (!message.wellFormed) {
        // Not the form the router promises: pass the text on as it came.
        writeMember(writer, "text", message.raw);
        return;
      }
      writeMember(writer, "source", message.source);
      writer.Key("level");
      writer.Int(message.level);
      writeMember(writer, "message", message.message);
    });
  }
};
}  // namespace

std::unique_ptr<IRenderer> makeJsonRenderer() { return std::make_unique<JsonRenderer>(); }
}  // namespace pmc_harness
