#include "tools/lsp/features/code_action.h"

#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/rules.h"
#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/document_store.h"

namespace pmc_harness::lsp {
namespace {
// The reason a new suppression comment gives until its author writes one.
constexpr const char* placeholderReason = "say why this is intended";

// One step of an element path: a name, and the element's "name" or its place among the
// like-named siblings (from 1; 0 for the top element, which has neither).
struct PathStep {
  std::string name;
  std::string named;
  std::size_t index = 0;
};

// The steps of `path`; false when it is not of the form that CheckProblem::elementPath has.
bool readPath(std::string_view path, std::vector<PathStep>& steps) {
  while (!path.empty()) {
    PathStep step;
    const std::size_t end = path.find_first_of("[/");
    step.name = std::string(path.substr(0, end));
    if (step.name.empty()) return false;
    path.remove_prefix(end == std::string_view::npos ? path.size() : end);
    constexpr std::string_view byName = "[@name='";
    if (path.compare(0, byName.size(), byName) == 0) {
      const std::size_t close = path.find("']");
      if (close == std::string_view::npos) return false;
      step.named = std::string(path.substr(byName.size(), close - byName.size()));
      path.remove_prefix(close + 2);
    } else if (!path.empty() && path.front() == '[') {
      const std::size_t close = path.find(']');
      if (close == std::string_view::npos || close == 1) return false;
      for (const char digit : path.substr(1, close - 1)) {
        if (digit < '0' || digit > '9') return false;
        step.index = step.index * 10 + static_cast<std::size_t>(digit - '0');
      }
      path.remove_prefix(close + 1);
    }
    if (!path.empty() && path.front() != '/') return false;
    if (!path.empty()) path.remove_prefix(1);
    steps.push_back(std::move(step));
  }
  return !steps.empty();
}

// The element that `steps` lead to from the document's top element, or an empty node.
pugi::xml_node elementAt(const pugi::xml_document& document, const std::vector<PathStep>& steps) {
  pugi::xml_node element = document.document_element();
  if (!element || steps.front().name != element.name()) return {};
  for (std::size_t i = 1; i < steps.size() && element; ++i) {
    const PathStep& step = steps[i];
    pugi::xml_node found;
    std::size_t seen = 0;
    for (const pugi::xml_node& child : element.children(step.name.c_str())) {
      ++seen;
      const bool match =
          step.named.empty() ? seen == step.index : step.named == child.attribute("name").value();
      if (match) {
        found = child;
        break;
      }
    }
    element = found;
  }
  return element;
}

// A quick fix that makes `changes` in `shown` for `diagnostic` (as the client sent it).
void writeAction(JsonWriter& writer, const std::string& title, bool preferred,
                 const rapidjson::Value& diagnostic, const std::vector<TextChange>& changes,
                 const Document& shown, Encoding encoding) {
  writer.StartObject();
  writer.Key("title");
  writeText(writer, title);
  writer.Key("kind");
  writer.String("quickfix");
  writer.Key("diagnostics");
  writer.StartArray();
  diagnostic.Accept(writer);
  writer.EndArray();
  if (preferred) {
    writer.Key("isPreferred");
    writer.Bool(true);
  }
  writer.Key("edit");
  writer.StartObject();
  writer.Key("changes");
  writer.StartObject();
  writeText(writer, shown.uri);
  writer.StartArray();
  for (const TextChange& change : changes) {
    writer.StartObject();
    writeRange(writer, placeOfOffset(shown.text, change.offset, encoding),
               placeOfOffset(shown.text, change.offset + change.length, encoding));
    writer.Key("newText");
    writeText(writer, change.text);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  writer.EndObject();
  writer.EndObject();
}

// Whether an inline comment may suppress `problem`: a warning or a note that counts, of a rule
// other than those of suppressions.
bool mayBeSuppressed(const CheckProblem& problem) {
  const pmc_cfg_api::Rule* rule = pmc_cfg_api::findRule(problem.rule);
  if (rule == nullptr || problem.isError() || !isCounted(problem)) return false;
  return !pmc_cfg_api::isSuppressionRule(rule->kind);
}
}  // namespace

bool suppressionInsertion(const std::string& text, const std::string& elementPath,
                          const std::string& rule, bool wholeFile, TextChange& change) {
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
    return false;
  pugi::xml_node element = document.document_element();
  if (!wholeFile) {
    std::vector<PathStep> steps;
    if (!readPath(elementPath, steps)) return false;
    element = elementAt(document, steps);
  }
  if (!element || element.offset_debug() < 1) return false;
  const std::size_t tag = static_cast<std::size_t>(element.offset_debug()) - 1;
  const std::size_t lineEnd = text.find_last_of("\r\n", tag == 0 ? 0 : tag - 1);
  const std::size_t lineStart = tag == 0 || lineEnd == std::string::npos ? 0 : lineEnd + 1;
  const std::string_view before = std::string_view(text).substr(lineStart, tag - lineStart);
  const std::string comment = "<!-- pmc-check: disable=" + rule + "; " + placeholderReason + " -->";
  if (before.find_first_not_of(" \t") == std::string_view::npos) {
    // The line's own end, so that a file of CRLF lines keeps them.
    const std::size_t eol = text.find('\n', tag);
    const bool crlf = eol != std::string::npos && eol > 0 && text[eol - 1] == '\r';
    change = {lineStart, 0, std::string(before) + comment + (crlf ? "\r\n" : "\n")};
  } else {
    change = {tag, 0, comment};
  }
  return true;
}

void answerCodeActions(const Workspace& workspace, const rapidjson::Value* params,
                       JsonWriter& result) {
  const std::shared_ptr<const Document> shown = workspace.documents->find(documentUri(params));
  const rapidjson::Value* given = member(member(params, "context"), "diagnostics");
  const std::shared_ptr<const CheckedTexts> checked = workspace.checks->latestCheck();
  result.StartArray();
  if (shown != nullptr && given != nullptr && given->IsArray() && checked != nullptr) {
    const std::vector<const CheckProblem*>& problems = checked->problemsOf(shown->path);
    // The same comment at the same place is offered once, whichever diagnostics ask for it.
    std::set<std::pair<std::size_t, std::string>> offered;
    for (const rapidjson::Value& diagnostic : given->GetArray()) {
      const std::string code = stringMember(&diagnostic, "code");
      const rapidjson::Value* line = member(member(member(&diagnostic, "range"), "start"), "line");
      if (code.empty() || line == nullptr || !line->IsUint64()) continue;
      for (const CheckProblem* problem : problems) {
        if (problem->rule != code || problem->line != line->GetUint64() + 1) continue;
        std::vector<TextChange> changes;
        std::string reason;
        if (hasSureFix(*problem) && editsOf(*problem, shown->text, changes, reason)) {
          writeAction(result,
                      "Change \"" + problem->replaces + "\" to \"" + problem->suggestion + "\"",
                      true, diagnostic, changes, *shown, workspace.encoding);
        }
        if (!mayBeSuppressed(*problem)) continue;
        for (const bool wholeFile : {false, true}) {
          TextChange insertion;
          if (!wholeFile && problem->elementPath.empty()) continue;
          if (!suppressionInsertion(shown->text, problem->elementPath, problem->rule, wholeFile,
                                    insertion) ||
              !offered.insert({insertion.offset, insertion.text}).second) {
            continue;
          }
          writeAction(
              result,
              "Disable " + problem->rule + (wholeFile ? " in this file" : " for this element"),
              false, diagnostic, {insertion}, *shown, workspace.encoding);
        }
      }
    }
  }
  result.EndArray();
}
}  // namespace pmc_harness::lsp
