#include "config/suppressions.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "config/file_diagnostics.h"
#include "config/suggestion.h"

namespace pmc_cfg_api::config {
namespace {
constexpr std::string_view blanks = " \t\r\n";
constexpr std::string_view directive = "pmc-check:";
constexpr std::string_view disable = "disable=";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool suppressible(const Rule& rule) {
  return rule.level != RuleLevel::error && !isSuppressionRule(rule.kind);
}

// The rule of that code or readable name, or null.
const Rule* ruleNamed(std::string_view written) {
  for (const Rule& rule : ruleTable) {
    if (written == rule.code || written == rule.name) return &rule;
  }
  return nullptr;
}

std::vector<std::string_view> suppressibleNames() {
  std::vector<std::string_view> names;
  for (const Rule& rule : ruleTable) {
    if (!suppressible(rule)) continue;
    names.emplace_back(rule.code);
    names.emplace_back(rule.name);
  }
  return names;
}

// `"PMC101" (file-not-found)` for a rule named by its code, `"file-not-found" (PMC101)` by name.
std::string describe(std::string_view written, const Rule& rule) {
  return "\"" + std::string(written) + "\" (" + (written == rule.code ? rule.name : rule.code) +
         ")";
}

}  // namespace

bool readSuppressionText(const std::string& comment, std::vector<std::string>& rules,
                         std::string& reason, std::string& problem) {
  std::string_view text = trimmed(comment);
  if (!startsWith(text, directive)) return false;
  rules.clear();
  reason.clear();
  problem.clear();
  text = trimmed(text.substr(directive.size()));
  if (!startsWith(text, disable)) {
    const std::string_view word = text.substr(0, text.find_first_of(" \t\r\n=;,"));
    problem = text.empty()
                  ? "nothing follows \"pmc-check:\""
                  : "\"pmc-check:\" goes on with \"" + std::string(word) + "\", not \"disable=\"";
    return true;
  }
  text.remove_prefix(disable.size());
  const std::size_t semicolon = text.find(';');
  const std::string_view list = trimmed(text.substr(0, semicolon));
  if (semicolon != std::string_view::npos) reason = trimmed(text.substr(semicolon + 1));
  if (list.empty()) {
    problem = "it names no rule after \"disable=\"";
    return true;
  }
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view item = trimmed(list.substr(start, comma - start));
    if (item.empty()) {
      problem = "an empty rule name in \"" + std::string(list) + "\"";
      rules.clear();
      return true;
    }
    const std::size_t blank = item.find_first_of(blanks);
    if (blank != std::string_view::npos) {
      problem = "stray text \"" + std::string(trimmed(item.substr(blank))) + "\" after \"" +
                std::string(item.substr(0, blank)) + "\" (rules are separated by \",\", the " +
                "reason follows \";\")";
      rules.clear();
      return true;
    }
    rules.emplace_back(item);
    start = comma + 1;
  }
  return true;
}

FileScope::FileScope(const XmlFile& file) {
  readElements(file);
  readSuppressions(file);
}

void FileScope::readElements(const XmlFile& file) {
  const pugi::xml_node root = file.top();
  if (!root) return;
  topPath = root.name();
  const std::size_t size = file.content().size();
  std::vector<int> open;      // the elements that hold the node met, outermost first
  std::vector<int> children;  // how many element children each of `open` has had so far
  std::vector<int> closing;   // elements that end where the next node with a place starts
  // Every element and text in the file's order, without recursion: the nesting is the file's.
  for (pugi::xml_node node = root; node;) {
    const std::ptrdiff_t offset = node.offset_debug();
    const bool element = node.type() == pugi::node_element;
    if ((element || isText(node)) && offset >= 0) {
      const std::size_t at = static_cast<std::size_t>(offset) - (element && offset > 0 ? 1 : 0);
      for (const int id : closing) spans[static_cast<std::size_t>(id)].end = at;
      closing.clear();
    }
    int id = -1;
    if (element) {
      Span span;
      span.start = offset > 0 ? static_cast<std::size_t>(offset) - 1
                              : (spans.empty() ? 0 : spans.back().start);
      span.parent = open.empty() ? -1 : open.back();
      span.ordinal = children.empty() ? 0 : children.back()++;
      id = static_cast<int>(spans.size());
      spans.push_back(span);
      nodes.push_back(node);
    }
    if (element && node.first_child()) {
      open.push_back(id);
      children.push_back(0);
      node = node.first_child();
      continue;
    }
    if (element) closing.push_back(id);
    while (node != root && !node.next_sibling()) {
      node = node.parent();
      closing.push_back(open.back());
      open.pop_back();
      children.pop_back();
    }
    node = node == root ? pugi::xml_node() : node.next_sibling();
  }
  for (const int id : closing) spans[static_cast<std::size_t>(id)].end = size;
}

void FileScope::release() {
  nodes.clear();
  nodes.shrink_to_fit();
  spans.clear();
  spans.shrink_to_fit();
  steps.clear();
}

bool FileScope::mayHoldSuppressions(const XmlFile& file) {
  return file.content().find(directive) != std::string::npos;
}

void FileScope::readSuppressions(const XmlFile& file) {
  if (!mayHoldSuppressions(file)) return;
  const std::string& text = file.content();
  // The host's parse keeps no comments; a second one of the same text does.
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_comments,
                            pugi::encoding_utf8)) {
    return;
  }
  const pugi::xml_node root = document.document_element();
  const std::vector<std::string_view> known = suppressibleNames();
  for (pugi::xml_node node = document.first_child(); node;) {
    if (node.type() == pugi::node_comment && node.offset_debug() >= 4) {
      std::vector<std::string> names;
      std::string reason;
      std::string problem;
      if (readSuppressionText(node.value(), names, reason, problem)) {
        Suppression suppression;
        const auto contentAt = static_cast<std::size_t>(node.offset_debug());
        const std::size_t close = text.find("-->", contentAt);
        suppression.at =
            file.rangeAt(contentAt - 4, close == std::string::npos ? text.size() : close + 3);
        suppression.reason = std::move(reason);
        pugi::xml_node next = node.next_sibling();
        while (next && next.type() == pugi::node_comment) next = next.next_sibling();
        const int element = next.type() == pugi::node_element
                                ? elementNamedAt(static_cast<std::size_t>(next.offset_debug()))
                                : -1;
        if (element >= 0) {
          const Span& span = spans[static_cast<std::size_t>(element)];
          suppression.covers = true;
          suppression.wholeFile = next == root;
          suppression.start = span.start;
          suppression.end = span.end;
          suppression.elementPath = pathOf(element);
        }
        if (!problem.empty()) {
          suppression.flaws.push_back({DiagnosticKind::suppressionMalformed,
                                       "suppression cannot be read: " + problem,
                                       {},
                                       {}});
        }
        for (const std::string& name : names) {
          const Rule* rule = ruleNamed(name);
          if (rule == nullptr) {
            suppression.flaws.push_back({DiagnosticKind::suppressionUnknownRule,
                                         "suppression names \"" + name + "\", which is no rule",
                                         closestNames(name, known), name});
          } else if (!suppressible(*rule)) {
            const char* why = rule->level == RuleLevel::error ? ", an error, which cannot be "
                                                                "suppressed"
                                                              : ", a rule of suppressions, "
                                                                "which cannot be suppressed";
            suppression.flaws.push_back({DiagnosticKind::unsuppressibleRule,
                                         "suppression names " + describe(name, *rule) + why,
                                         {},
                                         {}});
          } else {
            suppression.rules.push_back({name, rule, false});
          }
        }
        suppressions.push_back(std::move(suppression));
      }
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
}

int FileScope::elementNamedAt(std::size_t nameOffset) const {
  if (nameOffset == 0) return -1;
  const auto found =
      std::lower_bound(spans.begin(), spans.end(), nameOffset - 1,
                       [](const Span& span, std::size_t start) { return span.start < start; });
  if (found == spans.end() || found->start != nameOffset - 1) return -1;
  return static_cast<int>(found - spans.begin());
}

std::string FileScope::stepOf(int element) const {
  const Span& span = spans[static_cast<std::size_t>(element)];
  const pugi::xml_node node = nodes[static_cast<std::size_t>(element)];
  if (span.parent < 0) return node.name();
  const auto parent = static_cast<std::size_t>(span.parent);
  const auto [entry, first] = steps.try_emplace(span.parent);
  ChildSteps& known = entry->second;
  if (first) {
    // All children of the parent at once, when a path first goes through one of them.
    std::map<std::string_view, int> seen;
    std::map<std::pair<std::string_view, std::string_view>, int> named;
    for (const pugi::xml_node& child : nodes[parent].children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view value = child.attribute("name").value();
      if (!value.empty()) ++named[{child.name(), value}];
    }
    for (const pugi::xml_node& child : nodes[parent].children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view value = child.attribute("name").value();
      // A name holding "'" cannot stand between the quotes, so such an element goes by its place.
      known.byName.push_back(!value.empty() && value.find('\'') == std::string_view::npos &&
                             named[{child.name(), value}] == 1);
      known.index.push_back(++seen[child.name()]);
    }
  }
  const auto ordinal = static_cast<std::size_t>(span.ordinal);
  if (ordinal >= known.index.size()) return node.name();
  if (known.byName[ordinal]) {
    return std::string(node.name()) + "[@name='" + node.attribute("name").value() + "']";
  }
  return std::string(node.name()) + "[" + std::to_string(known.index[ordinal]) + "]";
}

std::string FileScope::pathOf(int element) const {
  std::vector<std::string> parts;
  for (int at = element; at >= 0; at = spans[static_cast<std::size_t>(at)].parent) {
    parts.push_back(stepOf(at));
  }
  std::string path;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (!path.empty()) path += '/';
    path += *part;
  }
  return path;
}

std::string FileScope::elementPathAt(const Range& range) const {
  if (range.start.line == 0 || nodes.empty()) return {};
  const std::size_t offset = range.start.offset;
  const auto after =
      std::upper_bound(spans.begin(), spans.end(), offset,
                       [](std::size_t at, const Span& span) { return at < span.start; });
  if (after == spans.begin()) return {};
  int at = static_cast<int>(after - spans.begin()) - 1;
  while (at >= 0 && offset >= spans[static_cast<std::size_t>(at)].end) {
    at = spans[static_cast<std::size_t>(at)].parent;
  }
  return at < 0 ? std::string() : pathOf(at);
}

bool FileScope::suppress(CheckProblem& problem) {
  if (problem.isError()) return false;
  const std::size_t offset = problem.range.start.offset;
  for (Suppression& suppression : suppressions) {
    const bool covers =
        suppression.covers &&
        (suppression.wholeFile || (problem.range.start.line != 0 && offset >= suppression.start &&
                                   offset < suppression.end));
    if (!covers) continue;
    for (Named& named : suppression.rules) {
      if (problem.rule != named.rule->code) continue;
      named.used = true;
      // Comments come in the file's order, so a later one that covers it is the innermost.
      problem.suppressed = true;
      problem.justification = suppression.reason;
    }
  }
  return problem.suppressed;
}

std::vector<CheckProblem> FileScope::report(const std::string& shownPath,
                                            DiagnosticLog& log) const {
  std::vector<CheckProblem> reports;
  std::vector<Diagnostic> found;
  for (const Suppression& suppression : suppressions) {
    const std::string& path = suppression.elementPath;
    const auto add = [&](DiagnosticKind kind, const std::string& text,
                         const std::vector<std::string>& names, std::string_view written) {
      if (addDiagnostic(log, found, kind, shownPath, suppression.at, text, names, written) < 0)
        return;
      reports.push_back(toCheckProblem(found.back()));
      reports.back().elementPath = path;
    };
    for (const Flaw& flaw : suppression.flaws) add(flaw.kind, flaw.text, flaw.names, flaw.written);
    if (!suppression.covers && !suppression.rules.empty()) {
      add(DiagnosticKind::unusedSuppression,
          "suppression stands before no element, so it silences nothing", {}, {});
      continue;
    }
    for (const Named& named : suppression.rules) {
      if (named.used) continue;
      add(DiagnosticKind::unusedSuppression,
          "suppression of \"" + named.written + "\" silences nothing", {}, {});
    }
  }
  return reports;
}
}  // namespace pmc_cfg_api::config
