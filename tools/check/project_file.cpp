#include "tools/check/project_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "config/suggestion.h"
#include "util/utf8_text.h"

namespace pmc_harness {
namespace {
using pmc_cfg_api::RuleKind;
using pmc_cfg_api::RuleLevel;

// The keys of the project file, and of one of its [[overrides]].
const std::vector<std::string_view> projectKeys = {"top",      "fail-on", "inline-suppressions",
                                                   "baseline", "rules",   "overrides"};
const std::vector<std::string_view> overrideKeys = {"files", "rules"};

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
        unknown(key, "unknown key \"" + std::string(name) + "\" of the project file" +
                         keySuggestion(name, projectKeys));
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
        unknown(key, "unknown rule \"" + std::string(key.str()) + "\"" + ruleSuggestion(key.str()));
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
          unknown(key, "unknown key \"" + std::string(key.str()) + "\" of an override" +
                           keySuggestion(key.str(), overrideKeys));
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

// Whether the folder names `path` are matched by the pattern's `pattern`, each part of a pattern
// tried against each part of a path once: a table of which pattern's tail matches which path's
// tail, filled from the ends, so that many "**" take time in proportion to their number, not
// exponential in it.
bool partsMatch(const std::vector<std::string_view>& pattern,
                const std::vector<std::string_view>& path) {
  const std::size_t width = path.size() + 1;
  // below[n]: pattern part p + 1 on matches the path from part n on; here[n]: part p on does.
  std::vector<char> below(width, 0), here(width, 0);
  below[path.size()] = 1;
  for (std::size_t p = pattern.size(); p-- > 0;) {
    const bool anyFolders = pattern[p] == "**";
    for (std::size_t n = width; n-- > 0;) {
      const bool more = n < path.size();
      here[n] = anyFolders ? (below[n] != 0 || (more && here[n + 1] != 0))
                           : (more && below[n + 1] != 0 && nameMatches(pattern[p], path[n]));
    }
    below.swap(here);
  }
  return below[0] != 0;
}
}  // namespace

void sortProblems(std::vector<CheckProblem>& problems) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const CheckProblem& a, const CheckProblem& b) {
                     return std::make_pair(a.line, a.column) < std::make_pair(b.line, b.column);
                   });
}

namespace {
// Whether toml++ 3.3's test for white space has no answer for `c` (see unreadableCharacter): the
// blocks of its table that it leaves to a case that is never reached.
bool whiteSpaceTestFails(char32_t c) {
  if (c <= 0xA0 || c >= 0xFEFF || c == 0x3000) return false;
  const std::uint_least64_t block = (static_cast<std::uint_least64_t>(c) - 0xA0) / 0x3FA;
  return block == 0 || block == 11 || block == 63;
}

// Walks a TOML text as far as telling where each character stands: in a comment, in a string
// of some kind, in a key or table header, or elsewhere.
class TomlPlaces {
 public:
  explicit TomlPlaces(std::string_view text) : text(text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;  // the reader skips a byte order mark
  }

  // The first character that fails the reader's test where the reader makes it.
  bool findFailing(std::size_t& line, std::size_t& column, char32_t& found) {
    bool failing = false;
    while (!failing && at < text.size()) {
      const char c = text[at];
      if (c == '#') {
        while (at < text.size() && text[at] != '\n') step();
      } else if ((c == '"' || c == '\'') && !broken) {
        // A quote that does not start a token is not TOML, and the reader may read on past it
        // as part of the token: from there on every character is taken as tested.
        broken = !startsToken();
        failing = !broken && inString(c, found);
      } else {
        if (!broken) plain(c);
        if (step() >= 0x80 && whiteSpaceTestFails(last)) {
          found = last;
          --this->column;
          failing = true;
        }
      }
    }
    if (!failing) return false;
    line = this->line;
    column = this->column;
    return true;
  }

 private:
  // Follows the keys, table headers and brackets of the text outside strings and comments.
  void plain(char c) {
    const bool inTable = !brackets.empty() && brackets.back() == '{';
    if (c == '=') {
      key = false;
    } else if (c == '[' && brackets.empty() && key) {
      header = true;
    } else if (c == '[' || c == '{') {
      brackets.push_back(c);
      key = c == '{';
    } else if ((c == ']' || c == '}') && !brackets.empty()) {
      brackets.pop_back();
      key = false;
    } else if (c == ']') {
      header = false;
    } else if (c == ',' && inTable) {
      key = true;
    } else if (c == '\n' && brackets.empty()) {
      key = true;
      header = false;
    }
  }

  // Whether the character at `at` starts a token: at the text's start or after white space or
  // a character that ends a token.
  bool startsToken() const {
    const std::size_t before = at;
    if (before == 0 || (before == 3 && text.substr(0, 3) == "\xEF\xBB\xBF")) return true;
    const char c = text[before - 1];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=' || c == '[' || c == '{' ||
           c == ',' || c == '.';
  }

  // Reads the string that starts at `at` with `quote`; true, with the character in `found`, at
  // a character of it that the reader would test (the place then at that character).
  bool inString(char quote, char32_t& found) {
    const std::string delimiter(3, quote);
    const bool multiLine = text.substr(at, 3) == delimiter;
    const bool tested = key || header || (multiLine && quote == '"');
    for (std::size_t i = 0; i < (multiLine ? 3u : 1u); ++i) step();
    while (at < text.size()) {
      if (multiLine ? text.substr(at, 3) == delimiter : text[at] == quote) {
        for (std::size_t i = 0; i < (multiLine ? 3u : 1u); ++i) step();
        return false;
      }
      if (!multiLine && text[at] == '\n') return false;  // unclosed: the reader says so
      if (quote == '"' && text[at] == '\\') step();
      if (at < text.size() && step() >= 0x80 && tested && whiteSpaceTestFails(last)) {
        found = last;
        --column;
        return true;
      }
    }
    return false;
  }

  // Moves past the character at `at`, and answers it (a byte of ill-formed UTF-8 as itself).
  char32_t step() {
    std::size_t length = pmc_cfg_api::decodeUtf8(text.substr(at), last);
    if (length == 0) {
      length = 1;
      last = static_cast<unsigned char>(text[at]);
    }
    at += length;
    if (last == U'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    return last;
  }

  std::string_view text;
  std::size_t at = 0;
  std::size_t line = 1, column = 1;  // of the character at `at`, in characters
  char32_t last = 0;
  bool key = true;  // at a key: a line's start outside brackets, or in an inline table's
  bool header = false;
  bool broken = false;   // past a quote inside a token
  std::string brackets;  // '[' of each array and '{' of each inline table open
};
}  // namespace

std::optional<CheckProblem> unreadableCharacter(const std::string& file, std::string_view what,
                                                std::string_view text) {
  std::size_t line = 0, column = 0;
  char32_t found = 0;
  if (!TomlPlaces(text).findFailing(line, column, found)) return std::nullopt;
  char code[16];
  std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(found));
  return policyProblem(RuleKind::projectValueInvalid, file, line, column,
                       "the " + std::string(what) + " cannot be read: character U+" + code +
                           " cannot stand here; in a text in double quotes write it \\u" + code);
}

void placeWithinText(std::vector<CheckProblem>& problems, std::string_view text) {
  for (CheckProblem& problem : problems) {
    if (problem.line == 0) continue;
    // The offsets of the problem's line and of the line after it.
    std::size_t start = 0, line = 1;
    for (; line < problem.line; ++line) {
      const std::size_t newline = text.find('\n', start);
      if (newline == std::string_view::npos) break;
      start = newline + 1;
    }
    const std::size_t newline = text.find('\n', start);
    const std::size_t length = std::min(newline, text.size()) - start;
    if (line == problem.line && problem.column >= 1 && problem.column <= length + 1) continue;
    if (line == problem.line && newline != std::string_view::npos) {
      problem.line = line + 1;
      problem.column = 1;
    } else {
      problem.line = line;  // the last line
      problem.column = length + 1;
    }
  }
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
  if (std::optional<CheckProblem> unreadable = unreadableCharacter(path, "project file", text)) {
    project.problems.push_back(std::move(*unreadable));
    return project;
  }
  toml::parse_result parsed = toml::parse(text, path);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    project.problems.push_back(policyProblem(
        RuleKind::projectValueInvalid, path, error.source().begin.line, error.source().begin.column,
        "the project file is not TOML: " + std::string(error.description())));
    placeWithinText(project.problems, text);
    return project;
  }
  ProjectReader reader(project);
  reader.read(parsed.table());
  placeWithinText(project.problems, text);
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

std::string ruleSuggestion(std::string_view written) {
  const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
  const bool codeLike = written.size() > 3 && upper(written[0]) == 'P' &&
                        upper(written[1]) == 'M' && upper(written[2]) == 'C' &&
                        std::all_of(written.begin() + 3, written.end(), [](char c) {
                          return std::isdigit(static_cast<unsigned char>(c)) != 0;
                        });
  std::vector<std::string_view> candidates;
  for (const pmc_cfg_api::Rule& row : pmc_cfg_api::ruleTable) {
    candidates.emplace_back(codeLike ? row.code : row.name);
  }
  std::vector<std::string> names = pmc_cfg_api::config::closestNames(written, candidates);
  if (codeLike) {
    // Only the same code in other letters: closestNames ranks a change of case alone first.
    const auto otherCase = [&](const std::string& code) {
      return code.size() != written.size() ||
             !std::equal(code.begin(), code.end(), written.begin(),
                         [&](char a, char b) { return upper(a) == upper(b); });
    };
    names.erase(std::remove_if(names.begin(), names.end(), otherCase), names.end());
  }
  return pmc_cfg_api::config::didYouMean(names);
}

std::string keySuggestion(std::string_view written, const std::vector<std::string_view>& keys) {
  return pmc_cfg_api::config::didYouMean(pmc_cfg_api::config::closestNames(written, keys));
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
  return partsMatch(partsOf(whole), partsOf(path));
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
