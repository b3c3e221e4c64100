#include "tools/render/bitfield_text.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tools/host_sim/trace_kinds.h"
#include "tools/render/control_escape.h"

namespace pmc_harness {
namespace {
constexpr const char* highlight = "\x1b[1;33m";
constexpr const char* reset = "\x1b[0m";

std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string number(std::uint32_t value) {
  if (value <= 9) return std::to_string(value);
  return hex(value, 1);
}

std::uint32_t fieldOf(std::uint32_t value, const FieldWrite& field) {
  if (field.lsb >= 32) return 0;
  const std::uint64_t ones = field.width >= 32 ? 0xFFFFFFFFull : ((1ull << field.width) - 1);
  return static_cast<std::uint32_t>((value >> field.lsb) & ones);
}

std::string bitsRow(std::uint32_t value, std::uint32_t changed, bool color) {
  std::string row;
  for (int bit = 31; bit >= 0; --bit) {
    const bool on = ((value >> bit) & 1u) != 0;
    const bool marked = color && ((changed >> bit) & 1u) != 0;
    if (marked) row += highlight;
    row += on ? '1' : '0';
    if (marked) row += reset;
  }
  return row;
}
}  // namespace

const char* kindName(int kind) {
  switch (kind) {
    case 0:
      return "Start";
    case 1:
      return "Stop";
    case 2:
      return "Perf";
    default:
      return "?";
  }
}

std::string fieldSpan(const FieldWrite& field) {
  const std::uint64_t msb = std::uint64_t{field.lsb} + (field.width == 0 ? 0 : field.width - 1);
  std::string text = field.name + " [" + std::to_string(msb);
  if (msb != field.lsb) text += ":" + std::to_string(field.lsb);
  return text + "]";
}

std::string fieldChange(const FieldWrite& field, std::uint32_t after) {
  return number(field.before) + " \u2192 " + number(fieldOf(after, field));
}

std::string bitfieldPicture(const RegisterWrite& write, const std::string& indent, bool color) {
  std::ostringstream text;
  const std::uint32_t changed = write.changed();
  std::string tens, ones, marks;
  for (int bit = 31; bit >= 0; --bit) {
    tens += static_cast<char>('0' + bit / 10);
    ones += static_cast<char>('0' + bit % 10);
    marks += ((changed >> bit) & 1u) != 0 ? '^' : ' ';
  }
  while (!marks.empty() && marks.back() == ' ') marks.pop_back();
  text << indent << "bit     " << tens << '\n';
  text << indent << "        " << ones << '\n';
  text << indent << "before  " << bitsRow(write.before, changed, false) << '\n';
  text << indent << "after   " << bitsRow(write.after(), changed, color) << '\n';
  if (!marks.empty()) text << indent << "changed " << marks << '\n';
  for (const FieldWrite& field : write.fields) {
    if (field.lsb >= 32 || field.width == 0) continue;
    const unsigned int msb = static_cast<unsigned int>(
        std::min<std::uint64_t>(31, std::uint64_t{field.lsb} + field.width - 1));
    const std::size_t start = 31 - msb;
    std::string span;
    if (msb == field.lsb) {
      span = "\u2514";
    } else {
      span = "\u2514";
      for (unsigned int i = field.lsb + 1; i < msb; ++i) span += "\u2500";
      span += "\u2518";
    }
    const bool fieldChanged = fieldOf(changed, field) != 0;
    text << indent << "        " << std::string(start, ' ');
    if (color && fieldChanged) text << highlight;
    text << span << ' ' << escapeControls(fieldSpan(field)) << ' '
         << fieldChange(field, write.after());
    if (color && fieldChanged) text << reset;
    text << '\n';
  }
  return text.str();
}

std::string showText(const TreeWrites& writes, bool color) {
  std::ostringstream text;
  for (const StepWrites& step : writes.steps) {
    text << "source " << escapeControls(step.source) << ", " << kindName(step.kind) << " "
         << step.kind << " (" << traceKindTitle(step.kind) << "), enabled=" << step.enabled
         << " panelEnabled=" << step.panelEnabled;
    if (!step.description.empty()) text << ": " << escapeControls(step.description);
    text << '\n';
    if (step.tasks.empty()) text << "  (no tasks)\n";
    for (const StepTask& task : step.tasks) {
      switch (task.kind) {
        case StepTask::Kind::RegisterSet:
          text << "  register set " << escapeControls(task.name);
          break;
        case StepTask::Kind::Script:
          text << "  script task " << escapeControls(task.name);
          break;
        case StepTask::Kind::Message:
          text << "  message " << escapeControls(task.name);
          break;
        case StepTask::Kind::Other:
          text << "  task " << escapeControls(task.name);
          break;
      }
      if (!task.description.empty()) text << ": " << escapeControls(task.description);
      if (!task.valid) text << " (not valid: the target refuses it)";
      text << '\n';
      for (const RegisterWrite& write : task.writes) {
        text << "    write " << escapeControls(write.name) << " @" << hex(write.offset, 2) << " = "
             << hex(write.value, 8) << " (before " << hex(write.before, 8) << ", mask "
             << hex(write.mask, 8) << ")\n";
        for (const FieldWrite& field : write.fields) {
          text << "      " << escapeControls(fieldSpan(field)) << ' '
               << fieldChange(field, write.after()) << '\n';
        }
        text << bitfieldPicture(write, "      ", color);
      }
      if (task.kind == StepTask::Kind::Script) {
        text << "    function " << escapeControls(task.function) << '\n';
      }
      if (task.kind == StepTask::Kind::Script || task.kind == StepTask::Kind::Message) {
        std::istringstream lines(task.script);
        std::string line;
        while (std::getline(lines, line)) text << "    | " << escapeControls(line) << '\n';
      }
    }
  }
  return text.str();
}
}  // namespace pmc_harness
