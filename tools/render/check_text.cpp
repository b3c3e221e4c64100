#include "tools/render/check_text.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "report/positions.h"
#include "tools/render/control_escape.h"
#include "tools/render/labelled_line.h"
#include "util/file_text.h"

namespace pmc_harness {
namespace {
// A line longer than this many characters is shown as a window around the column.
constexpr std::size_t widestLine = 120;
constexpr std::size_t windowBefore = 40;
constexpr std::size_t windowWidth = 100;

const char* const resetColor = "\x1b[0m";
const char* const boldColor = "\x1b[1m";
const char* const errorColor = "\x1b[1;31m";
const char* const noteColor = "\x1b[1;36m";
const char* const warningColor = "\x1b[1;35m";
const char* const caretColor = "\x1b[1;32m";
const char* const fixColor = "\x1b[32m";

std::string paint(const CheckStyle& style, const char* color, const std::string& text) {
  return style.color ? color + text + resetColor : text;
}

// "1 error", "2 errors".
std::string counted(std::size_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// "FILE:LINE:COL", as much of it as is known, FILE as `printedPath` gives it (as it is when that
// is empty); `nobody` when no file holds the problem.
std::string locationOf(const CheckProblem& problem, const char* nobody,
                       const PathPrinter& printedPath = {}) {
  if (problem.file.empty()) return nobody;
  std::string location = escapeControls(printedPath ? printedPath(problem.file) : problem.file);
  if (problem.line == 0) return location;
  location += ":" + std::to_string(problem.line);
  if (problem.column != 0) location += ":" + std::to_string(problem.column);
  return location;
}

// "LOCATION: error: TEXT [RULE]".
std::string headLine(const CheckProblem& problem, const char* nobody, const CheckStyle& style,
                     const PathPrinter& printedPath = {}) {
  std::string line = paint(style, boldColor, locationOf(problem, nobody, printedPath) + ":") + " ";
  switch (problem.level) {
    case pmc_cfg_api::RuleLevel::error:
      line += paint(style, errorColor, "error:");
      break;
    case pmc_cfg_api::RuleLevel::warning:
      line += paint(style, warningColor, "warning:");
      break;
    case pmc_cfg_api::RuleLevel::note:
      line += paint(style, noteColor, "note:");
      break;
  }
  line += " " + escapeControls(problem.text);
  if (!problem.rule.empty()) line += " [" + escapeControls(problem.rule) + "]";
  return line;
}

// The characters of `text`, as the columns count them.
std::vector<std::string_view> charactersOf(std::string_view text) {
  std::vector<std::string_view> characters;
  while (!text.empty()) {
    const std::size_t length = pmc_cfg_api::characterLength(text);
    characters.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return characters;
}

// The lines of the files the problems name, each file read once (nothing but a regular file,
// and never blocking on one that is not), as the check counts lines.
class SourceLines {
 public:
  // Line `number` (from 1) of `file`, its end and, on the first line, a byte order mark left
  // out, and in `start` the byte of the file where it starts; null when the file or the line is
  // not there.
  std::optional<std::string_view> line(const std::string& file, std::size_t number,
                                       std::size_t& start) {
    auto [entry, first] = files.try_emplace(file);
    File& read = entry->second;
    if (first) {
      std::string reason;
      if (pmc_cfg_api::readFileText(file, read.text, reason) != pmc_cfg_api::FileRead::read) {
        read.text.clear();
      }
      read.places.emplace(read.text);
    }
    if (number < 1 || number > read.places->lineCount()) return std::nullopt;
    return read.places->lineText(number, &start);
  }

 private:
  struct File {
    std::string text;
    std::optional<pmc_cfg_api::TextPlaces> places;  // of `text`, which stays as it is
  };
  std::map<std::string, File> files;  // a map's entries stay where they are
};

// The part of a line that an excerpt shows, and the problem's character within it.
struct Part {
  std::string_view text;
  std::size_t at = 0;      // characters of `text` before the problem's column
  bool cutBefore = false;  // bytes of the line before `text` are left out
  bool cutAfter = false;   // and after it
};

// The part of `line` (which starts at byte `lineStart` of its file) that the window around the
// problem needs: on a long line whose problem knows its byte, only the bytes around it, on
// character boundaries (a character takes at most 4), so that an excerpt costs the same on a
// minified line of megabytes as on a short one; else the whole line.
Part partAround(std::string_view line, std::size_t lineStart, const CheckProblem& problem) {
  constexpr std::size_t longestCharacter = 4;
  const std::size_t before = longestCharacter * windowBefore;
  const std::size_t after = longestCharacter * windowWidth;
  const std::size_t offset = problem.range.start.offset;
  const bool placed = problem.range.start.line == problem.line && offset >= lineStart &&
                      offset - lineStart <= line.size();
  if (line.size() <= before + after || !placed) {
    return {line, problem.column - 1, false, false};
  }
  const auto continues = [&](std::size_t at) {
    return at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80;
  };
  const std::size_t byte = offset - lineStart;
  std::size_t from = byte > before ? byte - before : 0;
  while (from > 0 && from < byte && continues(from)) ++from;
  std::size_t to = std::min(line.size(), byte + after);
  while (to < line.size() && continues(to)) ++to;
  return {line.substr(from, to - from), pmc_cfg_api::characterCount(line.substr(from, byte - from)),
          from > 0, to < line.size()};
}

// The problem's line with a caret under its column and, for a suggestion, clang's fix-it: the
// text it replaces underlined and the suggestion under it. A long line is cut to a window
// around the column. Empty when the line is not known.
std::string snippet(const CheckProblem& problem, SourceLines& sources, const std::string& indent,
                    const CheckStyle& style) {
  if (!style.snippets || problem.file.empty() || problem.line == 0 || problem.column == 0) {
    return "";
  }
  std::size_t lineStart = 0;
  const std::optional<std::string_view> line = sources.line(problem.file, problem.line, lineStart);
  if (!line) return "";
  const Part part = partAround(*line, lineStart, problem);
  const std::vector<std::string_view> characters = charactersOf(part.text);
  const std::size_t at = std::min(part.at, characters.size());
  std::size_t first = 0;
  std::size_t last = characters.size();
  if (characters.size() > widestLine || part.cutBefore || part.cutAfter) {
    first = at > windowBefore ? at - windowBefore : 0;
    last = std::min(characters.size(), first + windowWidth);
  }
  const bool cutBefore = first > 0 || part.cutBefore;
  std::string shown = cutBefore ? "..." : "";
  std::string pad(cutBefore ? 3 : 0, ' ');
  for (std::size_t i = first; i < last; ++i) {
    // A tab stays a tab, so that the caret below lines up however wide the terminal shows it.
    const std::string character = characters[i] == "\t" ? "\t" : escapeControls(characters[i]);
    shown += character;
    if (i < at) {
      pad += character == "\t" ? "\t" : std::string(pmc_cfg_api::characterCount(character), ' ');
    }
  }
  if (last < characters.size() || part.cutAfter) shown += "...";
  const std::size_t replaced = pmc_cfg_api::characterCount(problem.replaces);
  std::string caret = "^" + std::string(replaced > 1 ? replaced - 1 : 0, '~');
  const std::string number = std::to_string(problem.line);
  const std::string gutter = indent + std::string(number.size() + 1, ' ') + "| ";
  std::string text = indent + number + " | " + shown + "\n";
  text += gutter + pad + paint(style, caretColor, caret) + "\n";
  if (!problem.suggestion.empty()) {
    text += gutter + pad + paint(style, fixColor, escapeControls(problem.suggestion)) + "\n";
  }
  return text;
}

std::string problemBlock(const std::vector<CheckProblem>& problems, const std::string& indent,
                         SourceLines& sources, const CheckStyle& style) {
  std::string text;
  for (const CheckProblem& problem : problems) {
    if (!isCounted(problem)) continue;
    text += indent + headLine(problem, "pmc-host", style) + '\n';
    text += snippet(problem, sources, indent + "  ", style);
  }
  return text;
}

// The registers of a source, set by set: "SET: REG (FIELD, FIELD), REG; SET: ...".
std::string registersText(const std::vector<CheckedRegister>& registers) {
  if (registers.empty()) return "(none)";
  std::string text;
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const CheckedRegister& reg = registers[i];
    if (i == 0 || registers[i - 1].set != reg.set) {
      text += (i == 0 ? "" : "; ") + escapeControls(reg.set) + ": ";
    } else {
      text += ", ";
    }
    text += escapeControls(reg.name);
    if (reg.fields.empty()) continue;
    std::string fields;
    for (const std::string& field : reg.fields) {
      fields += (fields.empty() ? "" : ", ") + escapeControls(field);
    }
    text += " (" + fields + ")";
  }
  return text;
}
}  // namespace

std::string checkSummary(const CheckReport& report) {
  const std::size_t errors = report.errors();
  const std::size_t notes = report.notes();
  return labelled("check", std::string(report.fails() ? "FAILED" : "ok") + ": " +
                               counted(report.sources.size(), "source", "sources") + ", " +
                               counted(errors, "error", "errors") + ", " +
                               counted(report.warnings(), "warning", "warnings") +
                               (notes == 0 ? "" : ", " + counted(notes, "note", "notes")));
}

std::string plainCheckText(const CheckReport& report, const CheckStyle& style) {
  SourceLines sources;
  std::string text = checkSummary(report);
  text += "  " +
          labelled("top-level", report.file.empty() ? "(not found)" : escapeControls(report.file));
  text += problemBlock(report.problems, "    ", sources, style);
  for (const CheckedSource& source : report.sources) {
    text += "  " + labelled("source", escapeControls(source.name));
    text += "    " + labelled("mode", source.mode.empty() ? "(none)" : escapeControls(source.mode));
    text += "    " + labelled("file", source.file.empty() ? "(none)" : escapeControls(source.file));
    if (source.mode == "register") {
      text += "    " + labelled("registers", registersText(source.registers));
    }
    if (!source.script.empty()) text += "    " + labelled("script", escapeControls(source.script));
    text += problemBlock(source.problems, "    ", sources, style);
  }
  return text;
}

std::string problemLines(const CheckReport& report, const CheckStyle& style,
                         const PathPrinter& printedPath) {
  SourceLines sources;
  std::string text;
  const auto add = [&](const std::vector<CheckProblem>& problems) {
    for (const CheckProblem& problem : problems) {
      if (!isCounted(problem)) continue;
      text += headLine(problem, "pmc-host", style, printedPath) + '\n';
      text += snippet(problem, sources, "  ", style);
    }
  };
  add(report.problems);
  for (const CheckedSource& source : report.sources) add(source.problems);
  return text;
}

std::string gccCheckText(const CheckReport& report, const CheckStyle& style,
                         const PathPrinter& printedPath) {
  CheckStyle lines = style;
  lines.snippets = false;
  return problemLines(report, lines, printedPath) + checkSummary(report);
}

std::string fixText(const FixResult& fixes, const CheckStyle& style) {
  std::string text;
  const auto fixLine = [&](const AppliedFix& fix, const char* label, const char* color) {
    CheckProblem at;
    at.file = fix.file;
    at.line = fix.line;
    at.column = fix.column;
    text += paint(style, boldColor, locationOf(at, "pmc-host") + ":") + " " +
            paint(style, color, label) + " \"" + escapeControls(fix.from) + "\" -> \"" +
            escapeControls(fix.to) + "\"";
    if (!fix.rule.empty()) text += " [" + escapeControls(fix.rule) + "]";
  };
  // A --diff shows what would change as the diff itself.
  if (fixes.diff.empty()) {
    for (const AppliedFix& fix : fixes.applied) {
      fixLine(fix, "fixed:", fixColor);
      text += '\n';
    }
  } else {
    // Line by line, each line's end kept.
    std::size_t start = 0;
    while (start < fixes.diff.size()) {
      std::size_t end = fixes.diff.find('\n', start);
      if (end == std::string::npos) end = fixes.diff.size();
      text += escapeControls(std::string_view(fixes.diff).substr(start, end - start)) + '\n';
      start = end + 1;
    }
  }
  for (const AppliedFix& fix : fixes.suggested) {
    fixLine(fix, "unsafe fix:", noteColor);
    text += " (it points the reference at another file; --unsafe-fixes makes it)\n";
  }
  for (const std::string& note : fixes.notes) {
    text += paint(style, boldColor, "pmc-host:") + " " + paint(style, noteColor, "note:") + " " +
            escapeControls(note) + '\n';
  }
  return text;
}
}  // namespace pmc_harness
