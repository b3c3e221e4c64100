#include "tools/check/baseline.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>

#include "tools/check/project_file.h"
#include "util/host_path.h"

namespace pmc_harness {
namespace {
namespace fs = std::filesystem;
using pmc_cfg_api::RuleKind;

// `file` relative to `folder`, '/' between its folders.
std::string relativeFile(const std::string& file, const std::string& folder) {
  if (file.empty()) return "";
  try {
    std::error_code error;
    const fs::path absolute = fs::absolute(pmc_cfg_api::pathOfNarrow(file), error);
    fs::path relative = absolute.lexically_normal().lexically_relative(
        fs::path(pmc_cfg_api::pathOfNarrow(folder)).lexically_normal());
    if (relative.empty()) relative = absolute.lexically_normal();
    std::string text = pmc_cfg_api::narrowOfPath(relative);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
  } catch (const std::exception&) {
    return file;  // a path that does not convert is kept as the report names it
  }
}

// `text` with every "line N" as "line ?": a finding that names another line of its file (the
// first of two like-named registers) keeps its key when lines move.
std::string withoutLineNumbers(const std::string& text) {
  static constexpr std::string_view word = "line ";
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = text.find(word, at);
    if (found == std::string::npos) break;
    std::size_t end = found + word.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    out.append(text, at, found + word.size() - at);
    if (end > found + word.size()) {
      out += '?';
    }
    at = end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

BaselineEntry keyOf(const CheckProblem& problem, const std::string& folder) {
  BaselineEntry entry;
  entry.file = relativeFile(problem.file, folder);
  entry.rule = problem.rule;
  entry.element = problem.elementPath;
  entry.text = withoutLineNumbers(problem.text);
  return entry;
}

auto sortKey(const BaselineEntry& entry) {
  return std::tie(entry.file, entry.rule, entry.element, entry.text);
}

template <typename Visit>
void forEachProblem(const CheckReport& report, const Visit& visit) {
  for (const CheckProblem& problem : report.problems) visit(problem);
  for (const CheckedSource& source : report.sources) {
    for (const CheckProblem& problem : source.problems) visit(problem);
  }
}

std::string quoted(const std::string& text) {
  std::ostringstream out;
  out << toml::toml_formatter{toml::value<std::string>(text),
                              toml::format_flags::allow_unicode_strings};
  return out.str();
}

// Reads the entries of a baseline file into `baseline`.
class BaselineReader {
 public:
  explicit BaselineReader(Baseline& baseline) : baseline(baseline) {}

  void read(const toml::table& root) {
    bool found = false;
    for (const auto& [key, node] : root) {
      if (key.str() != "findings") {
        invalid(key.source(), "unknown key \"" + std::string(key.str()) + "\" of the baseline" +
                                  keySuggestion(key.str(), {"findings"}));
        continue;
      }
      found = true;
      const toml::array* entries = node.as_array();
      if (entries == nullptr) {
        invalid(node.source(), "\"findings\" must be an array of entries");
        continue;
      }
      for (const toml::node& entry : *entries) readEntry(entry);
    }
    if (!found) invalid({}, "the baseline holds no \"findings\"");
  }

 private:
  void readEntry(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      invalid(node.source(), "an entry of the baseline must be a table");
      return;
    }
    BaselineEntry entry;
    entry.line = node.source().begin.line;
    entry.column = node.source().begin.column;
    bool ok = true, hasRule = false;
    for (const auto& [key, value] : *table) {
      const std::string_view name = key.str();
      std::string* text = name == "file"      ? &entry.file
                          : name == "rule"    ? &entry.rule
                          : name == "element" ? &entry.element
                          : name == "text"    ? &entry.text
                                              : nullptr;
      if (text != nullptr && value.is_string()) {
        *text = value.as_string()->get();
        hasRule = hasRule || name == "rule";
      } else if (name == "count" && value.is_integer() && value.as_integer()->get() >= 1) {
        entry.count = static_cast<std::size_t>(value.as_integer()->get());
      } else if (text != nullptr || name == "count") {
        ok = false;
        invalid(value.source(), "\"" + std::string(name) + "\" of a baseline entry must be " +
                                    (text != nullptr ? "a text in quotes" : "a number from 1"));
      } else {
        ok = false;
        invalid(key.source(),
                "unknown key \"" + std::string(name) + "\" of a baseline entry" +
                    keySuggestion(name, {"file", "rule", "element", "text", "count"}));
      }
    }
    if (ok && !hasRule) {
      ok = false;
      invalid(node.source(), "a baseline entry needs its \"rule\"");
    }
    if (ok) baseline.entries.push_back(std::move(entry));
  }

  void invalid(const toml::source_region& where, std::string text) {
    baseline.problems.push_back(policyProblem(RuleKind::projectValueInvalid, baseline.path,
                                              where.begin.line, where.begin.column,
                                              std::move(text)));
  }

  Baseline& baseline;
};
}  // namespace

bool baselineMayHold(const CheckProblem& problem) {
  if (problem.suppressed) return false;
  const pmc_cfg_api::Rule* rule = pmc_cfg_api::findRule(problem.rule);
  if (rule == nullptr) return !problem.isError();
  return rule->level != pmc_cfg_api::RuleLevel::error;
}

std::vector<BaselineEntry> recordBaseline(const CheckReport& report, const std::string& folder) {
  std::vector<BaselineEntry> entries;
  forEachProblem(report, [&](const CheckProblem& problem) {
    if (baselineMayHold(problem)) entries.push_back(keyOf(problem, folder));
  });
  std::sort(entries.begin(), entries.end(),
            [](const BaselineEntry& a, const BaselineEntry& b) { return sortKey(a) < sortKey(b); });
  std::vector<BaselineEntry> merged;
  for (BaselineEntry& entry : entries) {
    if (!merged.empty() && sortKey(merged.back()) == sortKey(entry)) {
      ++merged.back().count;
    } else {
      merged.push_back(std::move(entry));
    }
  }
  return merged;
}

std::string baselineText(const std::vector<BaselineEntry>& entries) {
  std::string text =
      "# Findings that pmc-host check --baseline leaves out: written by check --write-baseline,\n"
      "# one entry a line, sorted. Remove an entry to see its findings again.\n";
  if (entries.empty()) return text + "findings = []\n";
  text += "findings = [\n";
  for (const BaselineEntry& entry : entries) {
    text += "  { file = " + quoted(entry.file) + ", rule = " + quoted(entry.rule);
    if (!entry.element.empty()) text += ", element = " + quoted(entry.element);
    text += ", text = " + quoted(entry.text);
    if (entry.count != 1) text += ", count = " + std::to_string(entry.count);
    text += " },\n";
  }
  return text + "]\n";
}

Baseline readBaseline(const std::string& path, std::string_view text) {
  Baseline baseline;
  baseline.path = path;
  if (std::optional<CheckProblem> unreadable = unreadableCharacter(path, "baseline", text)) {
    baseline.problems.push_back(std::move(*unreadable));
    return baseline;
  }
  toml::parse_result parsed = toml::parse(text, std::string_view(path));
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    baseline.problems.push_back(policyProblem(
        RuleKind::projectValueInvalid, path, error.source().begin.line, error.source().begin.column,
        "the baseline is not TOML: " + std::string(error.description())));
    placeWithinText(baseline.problems, text);
    return baseline;
  }
  BaselineReader reader(baseline);
  reader.read(parsed.table());
  placeWithinText(baseline.problems, text);
  sortProblems(baseline.problems);
  // Stale entries are reported in the file's order.
  std::stable_sort(baseline.entries.begin(), baseline.entries.end(),
                   [](const BaselineEntry& a, const BaselineEntry& b) {
                     return std::make_pair(a.line, a.column) < std::make_pair(b.line, b.column);
                   });
  return baseline;
}

void applyBaseline(CheckReport& report, const Baseline& baseline, const std::string& folder) {
  // How many findings each entry may still take, by its key; an entry without an element also
  // under the key without one, for findings of every element.
  using Key = std::tuple<std::string, std::string, std::string, std::string>;
  std::vector<std::size_t> left;
  std::map<Key, std::vector<std::size_t>> byKey;
  for (const BaselineEntry& entry : baseline.entries) {
    byKey[Key(entry.file, entry.rule, entry.element, entry.text)].push_back(left.size());
    left.push_back(entry.count);
  }
  const auto takes = [&](const Key& key) {
    const auto found = byKey.find(key);
    if (found == byKey.end()) return false;
    for (const std::size_t index : found->second) {
      if (left[index] == 0) continue;
      --left[index];
      return true;
    }
    return false;
  };
  const auto filter = [&](std::vector<CheckProblem>& problems) {
    problems.erase(std::remove_if(problems.begin(), problems.end(),
                                  [&](const CheckProblem& problem) {
                                    if (!baselineMayHold(problem)) return false;
                                    const BaselineEntry key = keyOf(problem, folder);
                                    return takes(Key(key.file, key.rule, key.element, key.text)) ||
                                           (!key.element.empty() &&
                                            takes(Key(key.file, key.rule, "", key.text)));
                                  }),
                   problems.end());
  };
  // Entries of files that this check did not read (of another tree) are not judged.
  std::set<std::string> read;
  const auto readFile = [&](const std::string& file) {
    if (!file.empty()) read.insert(relativeFile(file, folder));
  };
  readFile(report.file);
  for (const CheckedSource& source : report.sources) {
    readFile(source.file);
    readFile(source.script);
  }
  forEachProblem(report, [&](const CheckProblem& problem) { readFile(problem.file); });
  filter(report.problems);
  for (CheckedSource& source : report.sources) filter(source.problems);
  for (std::size_t index = 0; index < baseline.entries.size(); ++index) {
    const BaselineEntry& entry = baseline.entries[index];
    if (left[index] == 0 || (!entry.file.empty() && read.count(entry.file) == 0)) continue;
    std::string text = "baseline entry of " + entry.rule;
    if (!entry.file.empty()) text += " in \"" + entry.file + "\"";
    text += left[index] == entry.count ? " matches no finding"
                                       : " matches " + std::to_string(entry.count - left[index]) +
                                             " of its " + std::to_string(entry.count) + " findings";
    report.problems.push_back(policyProblem(RuleKind::baselineEntryStale, baseline.path, entry.line,
                                            entry.column, std::move(text)));
  }
}
}  // namespace pmc_harness
