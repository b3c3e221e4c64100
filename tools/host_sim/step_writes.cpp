#include "tools/host_sim/step_writes.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "host/cfg_task.h"
#include "host/configuration.h"
#include "host/reg_set.h"
#include "host/register.h"
#include "tools/host_sim/command.h"
#include "tools/host_sim/session.h"
#include "tools/host_sim/trace_kinds.h"

namespace pmc_harness {
namespace {
// Keeps what the commands produce that the computation needs, and drops the rest: the plug-in's
// log lines and notifications are not part of what a step writes.
class CapturingOutput : public ISessionEvents, public ISessionOutput {
 public:
  void logLine(int, const std::string&) override {}
  void notification(const std::string&) override {}
  void systemLog(const SystemLogMessage&) override {}
  void initResult(bool result, const std::string& reason) override {
    initialised = result;
    initReason = reason;
  }
  void apiName(const std::string&) override {}
  void response(const std::string&, int) override {}
  void configuration(int, const qel::Configuration& configuration) override {
    if (onConfiguration) onConfiguration(configuration);
  }
  void applied(int, const std::vector<TaskOutcome>&, const RegisterValues&) override {}
  void savedState(const std::string& state) override { savedText = state; }
  void restoreResult(bool) override {}
  void registers(const RegisterValues& values) override { targetRegisters = values; }
  void check(const CheckReport&) override {}
  void fixed(const FixResult&) override {}

  bool initialised = false;
  std::string initReason;
  RegisterValues targetRegisters;
  std::string savedText;
  std::function<void(const qel::Configuration&)> onConfiguration;
};

// A JSON text of one string, for the request's arguments.
std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      static const char digits[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += digits[byte >> 4];
      quoted += digits[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The request that sets both settings of `source`.
std::string updateRequest(const std::string& source, bool enabled, bool panelEnabled) {
  const std::string arguments = "{\"name\":" + jsonString(source) +
                                ",\"enabled\":" + (enabled ? "1" : "0") +
                                ",\"panelEnabled\":" + (panelEnabled ? "1" : "0") + "}";
  return "{\"recipient\":\"pmc_cfg_api\",\"requestType\":\"update\",\"requestArguments\":" +
         jsonString(arguments) + "}";
}

std::uint32_t fieldBits(std::uint32_t value, unsigned int lsb, unsigned int width) {
  if (lsb >= 32) return 0;
  const std::uint64_t ones = width >= 32 ? 0xFFFFFFFFull : ((1ull << width) - 1);
  return static_cast<std::uint32_t>((value >> lsb) & ones);
}

// The tasks of one source's configuration, its registers' values before taken from and written
// into `target`.
void readTasks(const qel::Configuration& configuration, RegisterValues& target,
               std::vector<StepTask>& tasks) {
  for (qel::CfgTask* task : configuration.cfg_tasks()) {
    if (task == nullptr) continue;
    StepTask step;
    step.description = task->description();
    if (auto* set = dynamic_cast<qel::RegSet*>(task)) {
      step.kind = StepTask::Kind::RegisterSet;
      step.name = set->name();
      step.valid = set->valid != 0;
      for (const qel::RegCommand& command : set->cmds) {
        qel::Register* reg = command.reg();
        if (command.op() != qel::RegCommand::Op::Write || reg == nullptr) continue;
        RegisterWrite write;
        write.name = reg->name();
        write.offset = reg->offset();
        write.value = reg->value();
        write.mask = reg->rmwMask;
        const auto known = target.find(write.name);
        write.before = known == target.end() ? 0 : known->second;
        for (const qel::RegField& field : reg->fields()) {
          write.fields.push_back({field.name(), field.lsb(), field.width(),
                                  fieldBits(write.value, field.lsb(), field.width()),
                                  fieldBits(write.before, field.lsb(), field.width())});
        }
        std::stable_sort(write.fields.begin(), write.fields.end(),
                         [](const FieldWrite& a, const FieldWrite& b) { return a.lsb < b.lsb; });
        // A set the target refuses leaves its registers as they were.
        if (step.valid) target[write.name] = write.after();
        step.writes.push_back(std::move(write));
      }
    } else if (auto* message = dynamic_cast<qel::CfgMsg*>(task)) {
      step.name = message->name();
      if (task->attr("type") == "python") {
        step.kind = StepTask::Kind::Script;
        step.script = message->message();
        step.function = scriptFunction(step.script);
      } else {
        step.kind = StepTask::Kind::Message;
        step.script = message->message();
      }
    } else {
      step.name = task->typeName();
    }
    tasks.push_back(std::move(step));
  }
  for (const qel::Configuration& nested : configuration.configurations()) {
    readTasks(nested, target, tasks);
  }
}

// The names of the sources of a saved state, in their order.
std::vector<std::string> sourceNames(const std::string& state) {
  std::vector<std::string> names;
  rapidjson::Document document;
  document.Parse(state.data(), state.size());
  if (document.HasParseError() || !document.IsObject()) return names;
  const auto sources = document.FindMember("sources");
  if (sources == document.MemberEnd() || !sources->value.IsArray()) return names;
  for (const rapidjson::Value& source : sources->value.GetArray()) {
    if (!source.IsObject()) continue;
    const auto name = source.FindMember("name");
    if (name != source.MemberEnd() && name->value.IsString()) {
      names.emplace_back(name->value.GetString(), name->value.GetStringLength());
    }
  }
  return names;
}

Command commandOf(Command::Type type, int kind = 0, std::string text = {}) {
  Command command;
  command.type = type;
  command.kind = kind;
  command.text = std::move(text);
  return command;
}
}  // namespace

std::string scriptFunction(const std::string& script) {
  const std::size_t end = script.find_last_not_of(" \t\r\n");
  if (end == std::string::npos || end < 2 || script.compare(end - 1, 2, "()") != 0) return {};
  const std::size_t newline = script.rfind('\n', end);
  const std::size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
  const std::string line = script.substr(lineStart, end - 1 - lineStart);
  const std::size_t dot = line.rfind('.');
  return dot == std::string::npos ? std::string() : line.substr(dot + 1);
}

bool computeStepWrites(const SessionOptions& options, const EntryPoints& entryPoints,
                       const StepFilter& filter, TreeWrites& writes, std::string& error) {
  CapturingOutput output;
  Session session(options, entryPoints, output);
  if (!session.start(error)) return false;
  session.run(commandOf(Command::Type::Init), output);
  if (!output.initialised) {
    error = output.initReason.empty() ? "the plug-in's initialisation failed" : output.initReason;
    return false;
  }
  TreeWrites found;
  // The saved state names the sources in their order, at a fraction of a check's cost; their
  // files come from a check only where they are asked for.
  session.run(commandOf(Command::Type::Save), output);
  for (std::string& name : sourceNames(output.savedText)) {
    found.sources.push_back({std::move(name), std::string()});
  }
  if (filter.withFiles) {
    const CheckReport report = session.checkTexts({});
    found.topFile = report.file;
    for (std::size_t index = 0; index < found.sources.size() && index < report.sources.size();
         ++index) {
      found.sources[index].file = report.sources[index].file;
    }
  }
  session.run(commandOf(Command::Type::Registers), output);
  const RegisterValues startValues = output.targetRegisters;

  std::vector<std::vector<StepWrites>> bySource(found.sources.size());
  for (int combination = 0; combination < 4; ++combination) {
    const bool enabled = (combination & 2) != 0;
    const bool panelEnabled = (combination & 1) != 0;
    for (const TreeSource& source : found.sources) {
      session.run(
          commandOf(Command::Type::Request, 0, updateRequest(source.name, enabled, panelEnabled)),
          output);
    }
    // Each source's target as if only it ran, from the start values on.
    std::vector<RegisterValues> targets(found.sources.size(), startValues);
    for (const TraceKind& step : traceSequence) {
      output.onConfiguration = [&](const qel::Configuration& configuration) {
        const std::vector<qel::Configuration>& nested = configuration.configurations();
        for (std::size_t index = 0; index < found.sources.size() && index < nested.size();
             ++index) {
          const std::string& name = found.sources[index].name;
          if (filter.source && *filter.source != name) continue;
          StepWrites stepWrites;
          stepWrites.source = name;
          stepWrites.kind = step.kind;
          stepWrites.enabled = enabled;
          stepWrites.panelEnabled = panelEnabled;
          stepWrites.description = nested[index].description();
          readTasks(nested[index], targets[index], stepWrites.tasks);
          if (!filter.kind || *filter.kind == step.kind) {
            bySource[index].push_back(std::move(stepWrites));
          }
        }
      };
      session.run(commandOf(Command::Type::Config, step.kind), output);
      output.onConfiguration = nullptr;
    }
  }
  for (std::vector<StepWrites>& steps : bySource) {
    for (StepWrites& step : steps) found.steps.push_back(std::move(step));
  }
  writes = std::move(found);
  return true;
}
}  // namespace pmc_harness
