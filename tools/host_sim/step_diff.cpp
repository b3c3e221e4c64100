#include "tools/host_sim/step_diff.h"

#include <cstdio>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <utility>

namespace pmc_harness {
namespace {
std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string number(std::uint32_t value) {
  return value <= 9 ? std::to_string(value) : hex(value, 1);
}

std::string span(const FieldWrite& field) {
  const std::uint64_t msb = std::uint64_t{field.lsb} + (field.width == 0 ? 0 : field.width - 1);
  std::string text = "[" + std::to_string(msb);
  if (msb != field.lsb) text += ":" + std::to_string(field.lsb);
  return text + "]";
}

std::uint32_t fieldAfter(const RegisterWrite& write, const FieldWrite& field) {
  if (field.lsb >= 32) return 0;
  const std::uint64_t ones = field.width >= 32 ? 0xFFFFFFFFull : ((1ull << field.width) - 1);
  return static_cast<std::uint32_t>((write.after() >> field.lsb) & ones);
}

// A script without the lines that put its folder on Python's path.
std::string comparableScript(const std::string& script) {
  std::istringstream lines(script);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line.rfind("sys.path.append(", 0) == 0) continue;
    kept += line + '\n';
  }
  return kept;
}

// Finds the elements of the new tree's files that a change names, reading each file once.
class ElementFinder {
 public:
  // The place of the first element of `path` (names of elements, each optionally with the value
  // its "name" or "instanceName" attribute must have) in `file`.
  void locate(StepChange& change, const std::string& file,
              const std::vector<std::pair<std::string, std::string>>& path) {
    change.file = file;
    Loaded& loaded = load(file);
    if (!loaded.ok) return;
    pugi::xml_node node = loaded.document;
    for (const auto& [element, name] : path) {
      pugi::xml_node found;
      for (pugi::xml_node child : node.children(element.c_str())) {
        if (name.empty() || child.attribute("name").value() == name ||
            child.attribute("instanceName").value() == name) {
          found = child;
          break;
        }
      }
      if (!found) break;
      node = found;
    }
    if (node == loaded.document) return;
    const std::ptrdiff_t offset = node.offset_debug();
    if (offset < 0) return;
    change.line = 1;
    change.column = 1;
    for (std::ptrdiff_t i = 0; i < offset && static_cast<std::size_t>(i) < loaded.text.size();
         ++i) {
      const unsigned char c = static_cast<unsigned char>(loaded.text[static_cast<std::size_t>(i)]);
      if (c == '\n') {
        ++change.line;
        change.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++change.column;
      }
    }
    // pugixml points after '<'; the element starts at it.
    if (change.column > 1) --change.column;
  }

 private:
  struct Loaded {
    bool ok = false;
    std::string text;
    pugi::xml_document document;
  };

  Loaded& load(const std::string& file) {
    std::unique_ptr<Loaded>& slot = files[file];
    if (slot) return *slot;
    slot = std::make_unique<Loaded>();
    if (std::FILE* stream = std::fopen(file.c_str(), "rb")) {
      char buffer[65536];
      std::size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        slot->text.append(buffer, got);
      std::fclose(stream);
      slot->ok = slot->document.load_buffer(slot->text.data(), slot->text.size()).status ==
                 pugi::status_ok;
    }
    return *slot;
  }

  std::map<std::string, std::unique_ptr<Loaded>> files;
};

using ElementPath = std::vector<std::pair<std::string, std::string>>;

struct StepDiffer {
  const TreeSource& source;
  const StepWrites& step;
  ElementFinder& finder;
  std::vector<StepChange>& changes;

  void add(const std::string& text, const ElementPath& path) {
    StepChange change;
    change.source = step.source;
    change.kind = step.kind;
    change.enabled = step.enabled;
    change.panelEnabled = step.panelEnabled;
    change.text = text;
    ElementPath full{{"trace_source", ""}};
    full.insert(full.end(), path.begin(), path.end());
    finder.locate(change, source.file, full);
    changes.push_back(std::move(change));
  }

  static const char* taskWord(StepTask::Kind kind) {
    switch (kind) {
      case StepTask::Kind::RegisterSet:
        return "register set";
      case StepTask::Kind::Script:
        return "script task";
      case StepTask::Kind::Message:
        return "message";
      case StepTask::Kind::Other:
        break;
    }
    return "task";
  }

  static ElementPath taskPath(const StepTask& task) {
    if (task.kind == StepTask::Kind::RegisterSet) return {{"register_set", task.name}};
    if (task.kind == StepTask::Kind::Script) return {{"script", ""}};
    return {};
  }

  void compareWrites(const StepTask& task, const RegisterWrite& old, const RegisterWrite& now) {
    const ElementPath registerPath{{"register_set", task.name}, {"register", now.name}};
    if (old.offset != now.offset) {
      add(now.name + " offset " + hex(old.offset, 2) + " → " + hex(now.offset, 2), registerPath);
    }
    bool explained = false;
    for (const FieldWrite& field : now.fields) {
      const FieldWrite* match = nullptr;
      for (const FieldWrite& candidate : old.fields) {
        if (candidate.name == field.name) match = &candidate;
      }
      ElementPath fieldPath = registerPath;
      fieldPath.push_back({"field", field.name});
      if (match == nullptr) {
        add("field " + now.name + "." + field.name + " " + span(field) + " added", fieldPath);
        explained = true;
        continue;
      }
      if (match->lsb != field.lsb || match->width != field.width) {
        add("field " + now.name + "." + field.name + " moved from bit " + span(*match) + " to " +
                span(field) + ", value " + hex(old.value, 8) + " → " + hex(now.value, 8),
            fieldPath);
        explained = true;
      } else if (fieldAfter(old, *match) != fieldAfter(now, field)) {
        add(now.name + "." + field.name + " " + number(fieldAfter(old, *match)) + " → " +
                number(fieldAfter(now, field)),
            fieldPath);
        explained = true;
      }
    }
    for (const FieldWrite& field : old.fields) {
      bool kept = false;
      for (const FieldWrite& candidate : now.fields) kept = kept || candidate.name == field.name;
      if (!kept) {
        add("field " + now.name + "." + field.name + " " + span(field) + " removed", registerPath);
        explained = true;
      }
    }
    if (!explained && (old.value != now.value || old.mask != now.mask)) {
      add(now.name + " value " + hex(old.value, 8) + " → " + hex(now.value, 8) + ", mask " +
              hex(old.mask, 8) + " → " + hex(now.mask, 8),
          registerPath);
    }
  }

  void compareTasks(const StepTask& old, const StepTask& now) {
    if (old.valid != now.valid) {
      add(std::string("register set ") + now.name + " valid " + (old.valid ? "1" : "0") + " → " +
              (now.valid ? "1" : "0"),
          taskPath(now));
    }
    if (now.kind == StepTask::Kind::Script || now.kind == StepTask::Kind::Message) {
      if (old.function != now.function) {
        add(std::string(taskWord(now.kind)) + " " + now.name + ": function " + old.function +
                " → " + now.function,
            taskPath(now));
      } else if (comparableScript(old.script) != comparableScript(now.script)) {
        add(std::string(taskWord(now.kind)) + " " + now.name + ": script changed", taskPath(now));
      }
    }
    std::vector<bool> used(old.writes.size(), false);
    for (const RegisterWrite& write : now.writes) {
      bool found = false;
      for (std::size_t i = 0; i < old.writes.size() && !found; ++i) {
        if (used[i] || old.writes[i].name != write.name) continue;
        used[i] = found = true;
        compareWrites(now, old.writes[i], write);
      }
      if (!found) {
        add("write of " + write.name + " added (" + hex(write.value, 8) + ")",
            {{"register_set", now.name}, {"register", write.name}});
      }
    }
    for (std::size_t i = 0; i < old.writes.size(); ++i) {
      if (!used[i])
        add("write of " + old.writes[i].name + " removed", {{"register_set", now.name}});
    }
  }

  void compare(const StepWrites& old) {
    std::vector<bool> used(old.tasks.size(), false);
    for (const StepTask& task : step.tasks) {
      bool found = false;
      for (std::size_t i = 0; i < old.tasks.size() && !found; ++i) {
        if (used[i] || old.tasks[i].kind != task.kind || old.tasks[i].name != task.name) continue;
        used[i] = found = true;
        compareTasks(old.tasks[i], task);
      }
      if (!found)
        add(std::string(taskWord(task.kind)) + " " + task.name + " added", taskPath(task));
    }
    for (std::size_t i = 0; i < old.tasks.size(); ++i) {
      if (!used[i]) {
        add(std::string(taskWord(old.tasks[i].kind)) + " " + old.tasks[i].name + " removed", {});
      }
    }
  }
};

int stepKey(const StepWrites& step) {
  return step.kind * 4 + (step.enabled ? 2 : 0) + (step.panelEnabled ? 1 : 0);
}
}  // namespace

std::string combinationName(bool enabled, bool panelEnabled) {
  if (enabled && panelEnabled) return "enabled+panelEnabled";
  if (enabled) return "enabled";
  if (panelEnabled) return "panelEnabled";
  return "neither";
}

std::vector<StepChange> diffStepWrites(const TreeWrites& before, const TreeWrites& after) {
  std::vector<StepChange> changes;
  ElementFinder finder;
  std::map<std::string, std::map<int, const StepWrites*>> oldSteps;
  for (const StepWrites& step : before.steps) oldSteps[step.source][stepKey(step)] = &step;
  std::map<std::string, const TreeSource*> newSources;
  for (const TreeSource& source : after.sources) newSources[source.name] = &source;
  for (const TreeSource& source : before.sources) {
    if (newSources.count(source.name) != 0) continue;
    StepChange change;
    change.source = source.name;
    change.wholeSource = true;
    change.text = "source removed";
    change.file = after.topFile;
    changes.push_back(std::move(change));
  }
  std::map<std::string, bool> oldSources;
  for (const TreeSource& source : before.sources) oldSources[source.name] = true;
  for (const TreeSource& source : after.sources) {
    if (oldSources.count(source.name) == 0) {
      StepChange change;
      change.source = source.name;
      change.wholeSource = true;
      change.text = "source added";
      finder.locate(change, after.topFile, {{"trace_sources", ""}, {"trace_source", source.name}});
      changes.push_back(std::move(change));
    }
  }
  for (const StepWrites& step : after.steps) {
    const auto sourceSteps = oldSteps.find(step.source);
    if (sourceSteps == oldSteps.end()) continue;
    const auto old = sourceSteps->second.find(stepKey(step));
    if (old == sourceSteps->second.end()) continue;
    const auto source = newSources.find(step.source);
    if (source == newSources.end()) continue;
    StepDiffer{*source->second, step, finder, changes}.compare(*old->second);
  }
  return changes;
}
}  // namespace pmc_harness
