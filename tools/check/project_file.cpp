#include "tools/check/project_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace pmc_harness {
namespace {
using pmc_cfg_api::RuleKind;
using pmc_cfg_api::RuleLevel;

// Reads the parts of one project file, each problem at the place of what caused it.
class ProjectReader {
 public:
  explicit ProjectReader(ProjectFile& project) : project(project) {}

  void read(const toml::table& root) {
    for (const auto& [key, node] : root) {
      const std::string_view name = key.str();
      if (name == "top" || name == "baseline") {
        std::optional<std::string> text = textOf(node, name);
        if (text && text->empty()) {
          invalid(node, "\"" + std::string(name) + "\" must name a file, not be empty");
        } else if (text) {
          (name == "top" ? project.top : project.baseline) = std::move(text);
        }
      } else if (name == "fail-on") {
        readFailOn(node);
      } else if (name == "inline-suppressions") {
        if (const toml::value<bool>* flag = node.as_boolean()) {
          project.inlineSuppressions = flag->get();
        } else {
          invalid(node, "\"inline-suppressions\" must be true or false");
        }
      } else if (name == "rules") {
        readRules(node, "rules", project.rules);
      } else if (name == "overrides") {
        readOverrides(node);
      } else {
        unknown(key, "unknown key \"" + std::string(name) + "\" of the project file");
      }
    }
  }

 private:
  std::optional<std::string> textOf(const toml::node& node, std::string_view name) {
    if (const toml::value<std::string>* text = node.as_string()) return text->get();
    invalid(node, "\"" + std::string(name) + "\" must be a text in quotes");
    return std::nullopt;
  }

  void readFailOn(const toml::node& node) {
    const std::optional<std::string> text = textOf(node, "fail-on");
    if (!text) return;
    std::optional<RuleLevel> level;
    if (!readRuleLevel(*text, level) || !level) {
      invalid(node, "\"fail-on\" must be error, warning or note, not \"" + *text + "\"");
      return;
    }
    project.failOn = level;
  }

  // A table of rule = "level" at `node`, named `where` in the problems.
  void readRules(const toml::node& node, const std::string& where,
                 std::vector<RuleSetting>& settings) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      invalid(node, "\"" + where + "\" must be a table of rule = \"level\"");
      return;
    }
    const std::size_t placedBefore = placed.size();
    for (const auto& [key, value] : *table) {
      const pmc_cfg_api::Rule* rule = findRuleByCodeOrName(key.str());
      if (rule == nullptr) {
        unknown(key, "unknown rule \"" + std::string(key.str()) + "\"");
        continue;
      }
      const toml::value<std::string>* text = value.as_string();
      RuleSetting setting{rule->code, std::nullopt};
      if (text == nullptr || !readRuleLevel(text->get(), setting.level)) {
        const std::string shown = text != nullptr ? "\"" + text->get() + "\"" : "that value";
        invalid(value,
                "level " + shown + " of " + rule->code + " must be off, note, warning or error");
        continue;
      }
      if (rule->level == RuleLevel::error && setting.level != RuleLevel::error) {
        invalid(value, std::string(rule->code) +
                           " stays an error: initialisation fails on its findings, so they "
                           "cannot be lowered or turned off");
        continue;
      }
      settings.push_back(std::move(setting));
      placed.push_back({key.source().begin.line, key.source().begin.column});
    }
    // The table holds its keys sorted; a rule given twice (by code and by name) takes the later
    // of the file's lines, so they go back to the file's order.
    const std::size_t first = settings.size() - (placed.size() - placedBefore);
    sortByPlace(settings, first, placedBefore);
  }

  void sortByPlace(std::vector<RuleSetting>& settings, std::size_t first, std::size_t placedFrom) {
    std::vector<std::size_t> order(settings.size() - first);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return placed[placedFrom + a] < placed[placedFrom + b];
    });
    std::vector<RuleSetting> sorted;
    for (const std::size_t index : order) sorted.push_back(std::move(settings[first + index]));
    std::move(sorted.begin(), sorted.end(), settings.begin() + static_cast<std::ptrdiff_t>(first));
  }

  void readOverrides(const toml::node& node) {
    const toml::array* entries = node.as_array();
    if (entries == nullptr) {
      invalid(node, "\"overrides\" must be an array of tables ([[overrides]])");
      return;
    }
    for (const toml::node& entry : *entries) {
      const toml::table* table = entry.as_table();
      if (table == nullptr) {
        invalid(entry, "an entry of \"overrides\" must be a table");
        continue;
      }
      PathOverride override;
      bool hasFiles = false;
      for (const auto& [key, value] : *table) {
        if (key.str() == "files") {
          hasFiles = true;
          readPatterns(value, override.patterns);
        } else if (key.str() == "rules") {
          readRules(value, "rules", override.rules);
        } else {
          unknown(key, "unknown key \"" + std::string(key.str()) + "\" of an override");
        }
      }
      if (!hasFiles) {
        invalid(entry, "an override needs \"files\", the path patterns it applies to");
      } else if (!override.patterns.empty()) {
        project.overrides.push_back(std::move(override));
      }
    }
  }

  void readPatterns(const toml::node& node, std::vector<std::string>& patterns) {
    const toml::array* list = node.as_array();
    if (list == nullptr) {
      invalid(node, "\"files\" must be an array of path patterns in quotes");
      return;
    }
    for (const toml::node& item : *list) {
      const toml::value<std::string>* text = item.as_string();
      if (text == nullptr) {
        invalid(item, "a path pattern must be a text in quotes");
        continue;
      }
      const std::string problem = patternProblem(text->get());
      if (!problem.empty()) {
        invalid(item, "path pattern \"" + text->get() + "\" " + problem);
        continue;
      }
      patterns.push_back(text->get());
    }
  }

  void invalid(const toml::node& node, std::string text) {
    add(RuleKind::projectValueInvalid, node.source(), std::move(text));
  }
  void unknown(const toml::key& key, std::string text) {
    add(RuleKind::projectKeyUnknown, key.source(), std::move(text));
  }
  void add(RuleKind kind, const toml::source_region& where, std::string text) {
    project.problems.push_back(
        policyProblem(kind, project.path, where.begin.line, where.begin.column, std::move(text)));
  }

  ProjectFile& project;
  std::vector<std::pair<std::size_t, std::size_t>> placed;  // line and column of each setting
};

// Whether the one folder name `name` is matched by `pattern`, "*" and "?" standing for any
// characters and one character.
bool nameMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string_view> partsOf(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

bool partsMatch(const std::vector<std::string_view>& pattern, std::size_t p,
                const std::vector<std::string_view>& path, std::size_t n) {
  if (p == pattern.size()) return n == path.size();
  if (pattern[p] == "**") {
    for (std::size_t skip = n; skip <= path.size(); ++skip) {
      if (partsMatch(pattern, p + 1, path, skip)) return true;
    }
    return false;
  }
  return n < path.size() && nameMatches(pattern[p], path[n]) &&
         partsMatch(pattern, p + 1, path, n + 1);
}
}  // namespace

void sortProblems(std::vector<CheckProblem>& problems) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const CheckProblem& a, const CheckProblem& b) {
                     return std::make_pair(a.line, a.column) < std::make_pair(b.line, b.column);
                   });
}

CheckProblem policyProblem(pmc_cfg_api::RuleKind kind, const std::string& file, std::size_t line,
                           std::size_t column, std::string text) {
  CheckProblem problem;
  problem.level = pmc_cfg_api::ruleOf(kind).level;
  problem.rule = pmc_cfg_api::ruleOf(kind).code;
  problem.file = file;
  problem.line = line;
  // Placed by line and column alone: a range needs the byte offset, which a reader of the
  // file's text that is not the check's would take for the file's start.
  problem.column = line != 0 ? column : 0;
  problem.text = std::move(text);
  return problem;
}

ProjectFile readProjectFile(const std::string& path, std::string_view text) {
  ProjectFile project;
  project.path = path;
  toml::parse_result parsed = toml::parse(text, path);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    project.problems.push_back(policyProblem(
        RuleKind::projectValueInvalid, path, error.source().begin.line, error.source().begin.column,
        "the project file is not TOML: " + std::string(error.description())));
    return project;
  }
  ProjectReader reader(project);
  reader.read(parsed.table());
  sortProblems(project.problems);
  return project;
}

const pmc_cfg_api::Rule* findRuleByCodeOrName(std::string_view rule) {
  if (const pmc_cfg_api::Rule* byCode = pmc_cfg_api::findRule(rule)) return byCode;
  for (const pmc_cfg_api::Rule& row : pmc_cfg_api::ruleTable) {
    if (rule == row.name) return &row;
  }
  return nullptr;
}

bool readRuleLevel(std::string_view text, std::optional<RuleLevel>& level) {
  if (text == "off") {
    level.reset();
  } else if (text == "note") {
    level = RuleLevel::note;
  } else if (text == "warning") {
    level = RuleLevel::warning;
  } else if (text == "error") {
    level = RuleLevel::error;
  } else {
    return false;
  }
  return true;
}

bool pathMatches(std::string_view pattern, std::string_view path) {
  std::string whole(pattern);
  if (!whole.empty() && whole.back() == '/') whole += "**";
  return partsMatch(partsOf(whole), 0, partsOf(path), 0);
}

std::string patternProblem(std::string_view pattern) {
  if (pattern.empty()) return "is empty";
  if (pattern.front() == '/' || (pattern.size() > 1 && pattern[1] == ':')) {
    return "is absolute: patterns are relative to the project file's folder";
  }
  if (pattern.find('\\') != std::string_view::npos) return "has '\\': folders are parted by '/'";
  if (pattern.find('[') != std::string_view::npos) return "has '[', which patterns do not use";
  for (const std::string_view part : partsOf(pattern)) {
    if (part == "..") return "climbs out with \"..\"";
  }
  return "";
}
}  // namespace pmc_harness
