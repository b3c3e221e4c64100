#include "tools/render/plain_renderer.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/configuration.h"
#include "report/rules.h"
#include "tools/check/check_report.h"
#include "tools/host_sim/system_log_message.h"
#include "tools/host_sim/task_view.h"
#include "tools/host_sim/trace_kinds.h"
#include "tools/render/check_text.h"
#include "tools/render/checkstyle_log.h"
#include "tools/render/control_escape.h"
#include "tools/render/github_log.h"
#include "tools/render/labelled_line.h"
#include "tools/render/sarif_log.h"

namespace pmc_harness {
namespace {
// Every text that comes from outside the harness (the configuration files, the commands, a saved
// state, the plug-in's answers and reports, the host's messages about them) goes into a line
// through escapeControls, so that none of its bytes acts on the terminal and no newline in it
// starts a line that looks like one of the report's own. Only the labels, numbers and words of
// the renderer itself go in as they are.

void emit(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Every line of `text` (a final newline ends the last line rather than starting another),
// prefixed with `indent`, for a text of several lines that is shown as a block below its heading:
// a message task's text, what the target said of a task. Its newlines become the block's line
// breaks, each line behind the block's prefix; the rest is escaped as every other text is.
std::string indentLines(const std::string& text, const std::string& indent) {
  std::string result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result += indent + escapeControls(std::string_view(text).substr(start, end - start)) + '\n';
    start = end + 1;
  }
  return result;
}

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// One aligned line per register: name, hexadecimal and decimal value.
std::string registerLines(const RegisterValues& registers, const std::string& indent) {
  if (registers.empty()) return indent + "(no register written or set)\n";
  std::vector<std::pair<std::string, std::uint32_t>> rows;
  for (const auto& [name, value] : registers) rows.emplace_back(escapeControls(name), value);
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::ostringstream text;
  for (const auto& [name, value] : rows) {
    text << indent << std::left << std::setw(static_cast<int>(width)) << name << "  "
         << hex32(value) << "  (" << value << ")\n";
  }
  return text.str();
}

std::string attrsText(const std::map<std::string, std::string>& attrs) {
  std::string text;
  for (const auto& [key, value] : attrs) {
    text += " [" + escapeControls(key) + "=" + escapeControls(value) + "]";
  }
  return text;
}

void writeTask(std::ostringstream& text, const TaskView& task, const std::string& indent) {
  const std::string heading =
      ": " + escapeControls(task.description) + attrsText(task.attrs) + '\n';
  switch (task.kind) {
    case TaskView::Kind::None:
      text << indent << "task (none)\n";
      break;
    case TaskView::Kind::RegisterSet:
      text << indent << "register set " << escapeControls(task.name) << heading;
      if (task.commands.empty()) text << indent << "  (no commands)\n";
      for (const RegisterCommandView& command : task.commands) {
        text << indent << "  " << escapeControls(command.text) << '\n';
      }
      break;
    case TaskView::Kind::Message:
      text << indent << "message " << escapeControls(task.name) << heading;
      text << indentLines(task.message, indent + "  | ");
      break;
    case TaskView::Kind::Other:
      text << indent << "task " << escapeControls(task.typeName) << heading;
      break;
  }
}

void writeConfiguration(std::ostringstream& text, const qel::Configuration& configuration,
                        const std::string& indent) {
  text << indent << "configuration";
  if (!configuration.label().empty()) {
    text << " \"" << escapeControls(configuration.label()) << "\"";
  }
  if (!configuration.description().empty()) {
    text << ": " << escapeControls(configuration.description());
  }
  text << '\n';
  const std::string inner = indent + "  ";
  const std::vector<qel::CfgTask*> tasks = configuration.cfg_tasks();
  if (tasks.empty() && configuration.configurations().empty()) text << inner << "(empty)\n";
  for (qel::CfgTask* task : tasks) writeTask(text, TaskView::of(task), inner);
  for (const qel::Configuration& nested : configuration.configurations()) {
    writeConfiguration(text, nested, inner);
  }
}

// "config 2 (Perf Config)": the command, the kind and, for a step of the trace sequence, its title.
std::string kindLabel(const char* command, int kind) {
  std::string label = std::string(command) + " " + std::to_string(kind);
  const std::string title = traceKindTitle(kind);
  if (!title.empty()) label += " (" + title + ")";
  return label;
}

// "COUNT  RULE  NAME", a line a rule that the report's problems name, in the order of the codes;
// the problems without a rule under "-".
std::string statisticsText(const CheckReport& report) {
  std::map<std::string, std::size_t> counts;
  const auto add = [&](const std::vector<CheckProblem>& problems) {
    for (const CheckProblem& problem : problems) {
      if (isCounted(problem)) ++counts[problem.rule.empty() ? "-" : problem.rule];
    }
  };
  add(report.problems);
  for (const CheckedSource& source : report.sources) add(source.problems);
  std::size_t width = 0;
  for (const auto& [rule, count] : counts) width = std::max(width, std::to_string(count).size());
  std::ostringstream text;
  for (const auto& [rule, count] : counts) {
    const pmc_cfg_api::Rule* known = pmc_cfg_api::findRule(rule);
    text << std::right << std::setw(static_cast<int>(width)) << count << "  "
         << escapeControls(rule);
    if (known != nullptr) text << "  " << known->name;
    text << '\n';
  }
  return text.str();
}

// The folder of the file at `path`, with its separator; empty for a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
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

// The renderer for people; see plain_renderer.h.
class PlainRenderer final : public IRenderer {
 public:
  PlainRenderer(CheckFormat format, const CheckStyle& style, CheckListing listing)
      : format(format), style(style), listing(std::move(listing)) {}

  void initResult(bool result, const std::string& reason) override {
    std::string text = labelled("init", result ? "true" : "false");
    if (!reason.empty()) {
      text +=
          "  reason: " + escapeControls(reason) + "; run \"pmc-host check\" for every problem\n";
    }
    emit(stdout, text);
  }

  void apiName(const std::string& name) override {
    emit(stdout, labelled("name", escapeControls(name)));
  }

  void response(const std::string& answer, int status) override {
    emit(stdout,
         labelled("request", "status " + std::to_string(status) + ": " + escapeControls(answer)));
  }

  void configuration(int kind, const qel::Configuration& configuration) override {
    std::ostringstream text;
    text << kindLabel("config", kind) << '\n';
    writeConfiguration(text, configuration, "  ");
    emit(stdout, text.str());
  }

  void applied(int kind, const std::vector<TaskOutcome>& tasks,
               const RegisterValues& registers) override {
    std::size_t appliedCount = 0;
    for (const TaskOutcome& task : tasks) appliedCount += task.applied ? 1 : 0;
    std::ostringstream text;
    text << kindLabel("apply", kind) << ": " << appliedCount << " of " << tasks.size()
         << " task(s) applied\n";
    for (const TaskOutcome& task : tasks) {
      text << "  " << std::left << std::setw(8) << (task.applied ? "ok" : "FAILED")
           << escapeControls(task.description) << '\n';
      text << indentLines(task.message, "          ");
    }
    text << "  registers\n" << registerLines(registers, "    ");
    emit(stdout, text.str());
  }

  void savedState(const std::string& state) override {
    emit(stdout, labelled("save", escapeControls(state)));
  }

  void restoreResult(bool result) override {
    emit(stdout, labelled("restore", result ? "true" : "false"));
  }

  void registers(const RegisterValues& registers) override {
    emit(stdout, "registers\n" + registerLines(registers, "  "));
  }

  void check(const CheckReport& report) override {
    switch (format) {
      case CheckFormat::Plain:
      case CheckFormat::Gcc:
        return emit(stdout, linesOf(report));
      case CheckFormat::Sarif:
        return emit(stdout, sarifLog(report, folderOf(report.file), fixesMade) + "\n");
      case CheckFormat::Github:
        return emit(stdout, githubLog(report, printedPath()));
      case CheckFormat::Checkstyle:
        return emit(stdout, checkstyleLog(report, printedPath()));
    }
  }

  void fixed(const FixResult& fixes) override {
    // Standard output holds the SARIF log and nothing else; the log says what was fixed.
    if (format == CheckFormat::Sarif) {
      if (fixes.diff.empty()) fixesMade = fixes.applied;
      return emit(stderr, fixText(fixes, style));
    }
    emit(stdout, fixText(fixes, style));
  }

  void logLine(int /*level*/, const std::string& text) override {
    // The line's own final newline ends it; any other is the plug-in's text.
    const bool ended = !text.empty() && text.back() == '\n';
    const std::string_view line(text.data(), text.size() - (ended ? 1 : 0));
    emit(stderr, escapeControls(line) + (ended ? "\n" : ""));
  }

  void notification(const std::string& text) override {
    emit(stdout, labelled("notify", escapeControls(text)));
  }

  void systemLog(const SystemLogMessage& message) override {
    if (!message.wellFormed) return emit(stdout, labelled("syslog", escapeControls(message.raw)));
    emit(stdout,
         labelled("syslog", "[" + escapeControls(message.source) + "] " + levelName(message.level) +
                                ": " + escapeControls(message.message)));
  }

 private:
  // The plain and gcc texts of a check, as `listing` shapes them.
  std::string linesOf(const CheckReport& report) const {
    const bool gcc = format == CheckFormat::Gcc;
    CheckStyle problemStyle = style;
    problemStyle.snippets = style.snippets && !gcc;
    std::string text;
    if (listing.quiet || listing.statistics) {
      text = problemLines(report, problemStyle, gcc ? printedPath() : PathPrinter());
    } else if (gcc) {
      return gccCheckText(report, style, printedPath());
    } else {
      return plainCheckText(report, style);
    }
    if (listing.statistics) text += statisticsText(report);
    if (!listing.quiet) text += checkSummary(report);
    return text;
  }

  // The printer of the formats that print paths as compilers do: as the report holds them when
  // the listing names none.
  PathPrinter printedPath() const {
    if (listing.printedPath) return listing.printedPath;
    return [](const std::string& path) { return path; };
  }

  CheckFormat format;
  CheckStyle style;
  CheckListing listing;
  std::vector<AppliedFix> fixesMade;  // by check --fix, for the SARIF log
};
}  // namespace

std::unique_ptr<IRenderer> makePlainRenderer(CheckFormat format, const CheckStyle& style,
                                             CheckListing listing) {
  return std::make_unique<PlainRenderer>(format, style, std::move(listing));
}
}  // namespace pmc_harness
