#include "tools/lsp/features/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "tools/check/check_rules.h"
#include "tools/lsp/protocol.h"
#include "util/executable_directory.h"
#include "util/host_path.h"

namespace pmc_harness::lsp {
namespace {
// The anchor of a rule's entry in checks.md: its heading "PMC101 FileNotFound" as GitHub makes it.
std::string ruleAnchor(const std::string& rule, const std::string& name) {
  std::string anchor = rule + "-" + name;
  for (char& c : anchor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return anchor;
}

// The problem's range as the check gave it, in the client's units, at least one character where
// the line has one (an empty value: its closing quote), so that every editor shows it. A plug-in
// of an earlier version places its problems by line and column alone: such a problem covers the
// name or value there.
void placeProblem(const CheckProblem& problem, const std::string& text,
                  const pmc_cfg_api::TextPlaces& places, Encoding encoding, Place& start,
                  Place& end) {
  const pmc_cfg_api::Range& range = problem.range;
  if (range.start.line != 0 && range.end.line != 0 && range.end.offset <= text.size()) {
    std::size_t stop = std::max(range.start.offset, range.end.offset);
    if (stop == range.start.offset && stop < text.size() && text[stop] != '\n' &&
        text[stop] != '\r') {
      stop += pmc_cfg_api::characterLength(std::string_view(text).substr(stop));
    }
    start = placeOfOffset(places, range.start.offset, encoding);
    end = placeOfOffset(places, stop, encoding);
    return;
  }
  problemRange(text, problem.line, problem.column, problem.replaces, encoding, start, end);
}

void writeDiagnostic(JsonWriter& writer, const CheckProblem& problem, const std::string& text,
                     const pmc_cfg_api::TextPlaces& places, const Workspace& workspace) {
  Place start;
  Place end;
  placeProblem(problem, text, places, workspace.encoding, start, end);
  writer.StartObject();
  writeRange(writer, start, end);
  writer.Key("severity");
  writer.Int(problem.isError() ? 1 : problem.level == pmc_cfg_api::RuleLevel::warning ? 2 : 3);
  if (!problem.rule.empty()) {
    writer.Key("code");
    writer.String(problem.rule.c_str());
    const CheckRule* rule = findCheckRule(problem.rule);
    if (!workspace.rulePage.empty() && rule != nullptr) {
      writer.Key("codeDescription");
      writer.StartObject();
      writer.Key("href");
      writer.String((workspace.rulePage + "#" + ruleAnchor(problem.rule, rule->name)).c_str());
      writer.EndObject();
    }
  }
  writer.Key("source");
  writer.String("pmc");
  writer.Key("message");
  writeText(writer, problem.text);
  writer.EndObject();
}

// The diagnostics of the document of `uri`: the problems of `problems`, placed in `text`.
void publish(FrameWriter& output, const std::string& uri,
             const std::vector<const CheckProblem*>& problems, const std::string& text,
             const Workspace& workspace) {
  output.write(notificationMessage("textDocument/publishDiagnostics", [&](JsonWriter& writer) {
    writer.StartObject();
    writer.Key("uri");
    writeText(writer, uri);
    writer.Key("diagnostics");
    writer.StartArray();
    const pmc_cfg_api::TextPlaces places(text);
    for (const CheckProblem* problem : problems) {
      if (isCounted(*problem)) writeDiagnostic(writer, *problem, text, places, workspace);
    }
    writer.EndArray();
    writer.EndObject();
  }));
}
}  // namespace

void publishDiagnostics(FrameWriter& output, const Workspace& workspace,
                        const CheckedTexts& checked, const DocumentStore::Snapshot& texts) {
  for (const std::string& uri : texts.closed) publish(output, uri, {}, {}, workspace);
  for (const auto& document : texts.open)
    publish(output, document->uri, checked.problemsOf(document->path), document->text, workspace);
}

std::string findRulePage() {
  const std::string directory = pmc_cfg_api::getExecutableDirectory();
  std::error_code error;
  for (const char* candidate :
       {"../share/doc/pmc_cfg_api/checks.md", "../docs/checks.md", "../../docs/checks.md"}) {
    const std::string path = directory + candidate;
    if (std::filesystem::is_regular_file(pmc_cfg_api::pathOfNarrow(path), error)) {
      return uriOfSystemPath(pmc_cfg_api::canonicalPath(path));
    }
  }
  return {};
}
}  // namespace pmc_harness::lsp
