#include "tools/lsp/features/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "report/file_uri.h"
#include "tools/check/check_rules.h"
#include "tools/lsp/protocol.h"
#include "util/executable_directory.h"
#include "util/file_text.h"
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

// The problems of `problems`, placed in `text`, as one JSON array.
std::string diagnosticsArray(const std::vector<const CheckProblem*>& problems,
                             const std::string& text, const Workspace& workspace) {
  // Most files have none: their text is not gone through.
  if (std::none_of(problems.begin(), problems.end(),
                   [](const CheckProblem* problem) { return isCounted(*problem); })) {
    return "[]";
  }
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartArray();
  const pmc_cfg_api::TextPlaces places(text);
  for (const CheckProblem* problem : problems) {
    if (isCounted(*problem)) writeDiagnostic(writer, *problem, text, places, workspace);
  }
  writer.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

constexpr const char* noDiagnostics = "[]";
constexpr const char* noResult = "0";  // the result id of a file without diagnostics

// The report of `file` for the pull model, with its "uri" when `withUri`: "unchanged" when the
// client's `previous` result id is the file's.
void writeReport(JsonWriter& writer, const DiagnosticsBook::FileDiagnostics& file,
                 const std::string& previous, bool withUri) {
  writer.StartObject();
  if (withUri) {
    writer.Key("uri");
    writeText(writer, file.uri);
    writer.Key("version");
    writer.Null();
  }
  const bool unchanged = previous == file.resultId;
  writer.Key("kind");
  writer.String(unchanged ? "unchanged" : "full");
  writer.Key("resultId");
  writeText(writer, file.resultId);
  if (!unchanged) {
    writer.Key("items");
    writer.RawValue(file.items.c_str(), file.items.size(), rapidjson::kArrayType);
  }
  writer.EndObject();
}

// The diagnostics the checks have for the documents as they are now: waits for their check.
const DiagnosticsBook* checkedBook(const Workspace& workspace) {
  if (workspace.checks != nullptr) workspace.checks->latestCheck();
  return workspace.diagnostics;
}
}  // namespace

std::vector<DiagnosticsBook::FileDiagnostics> DiagnosticsBook::record(
    const Workspace& workspace, const CheckedTexts& checked, const DocumentStore::Snapshot& texts) {
  // What the client is to be shown now, by URI, and which of those are open.
  std::map<std::string, std::string> now;
  std::set<std::string> open;
  std::set<std::string> openPaths;
  for (const auto& document : texts.open) {
    open.insert(document->uri);
    openPaths.insert(document->path);
    now[document->uri] =
        diagnosticsArray(checked.problemsOf(document->path), document->text, workspace);
  }
  // Every file with problems is among those the check reached.
  for (const auto& [path, problems] : checked.byPath) {
    if (openPaths.count(path) != 0 || problems.empty()) continue;
    // The problems of a file no document holds are placed as the file stands on disk; one that
    // cannot be read any more is placed by line and column.
    std::string text;
    std::string reason;
    if (pmc_cfg_api::readFileText(path, text, reason) != pmc_cfg_api::FileRead::read) text.clear();
    now[uriOfSystemPath(path)] = diagnosticsArray(problems, text, workspace);
  }

  std::vector<FileDiagnostics> changed;
  MutexLock lock(mutex);
  ++lastResult;
  for (auto known = byUri.begin(); known != byUri.end();) {
    if (now.count(known->first) != 0) {
      ++known;
      continue;
    }
    if (known->second.items != noDiagnostics)
      changed.push_back(FileDiagnostics{known->first, noDiagnostics, noResult});
    known = byUri.erase(known);
  }
  for (auto& [uri, items] : now) {
    const auto known = byUri.find(uri);
    const bool isOpen = open.count(uri) != 0;
    const bool justOpened = isOpen && openBefore.count(uri) == 0;
    if (known != byUri.end() && known->second.items == items && !justOpened) continue;
    if (known == byUri.end() && !isOpen && items == noDiagnostics) continue;
    const std::string resultId = items == noDiagnostics ? noResult : std::to_string(lastResult);
    FileDiagnostics file{uri, std::move(items), resultId};
    changed.push_back(file);
    if (isOpen || file.items != noDiagnostics) {
      byUri[uri] = std::move(file);
    } else {
      byUri.erase(uri);
    }
  }
  openBefore = std::move(open);
  return changed;
}

DiagnosticsBook::FileDiagnostics DiagnosticsBook::find(const std::string& uri) const {
  MutexLock lock(mutex);
  const auto known = byUri.find(uri);
  return known == byUri.end() ? FileDiagnostics{uri, noDiagnostics, noResult} : known->second;
}

std::vector<DiagnosticsBook::FileDiagnostics> DiagnosticsBook::all() const {
  std::vector<FileDiagnostics> files;
  MutexLock lock(mutex);
  for (const auto& [uri, file] : byUri) files.push_back(file);
  return files;
}

void publishDiagnostics(FrameWriter& output,
                        const std::vector<DiagnosticsBook::FileDiagnostics>& changed) {
  for (const DiagnosticsBook::FileDiagnostics& file : changed) {
    output.write(notificationMessage("textDocument/publishDiagnostics", [&](JsonWriter& writer) {
      writer.StartObject();
      writer.Key("uri");
      writeText(writer, file.uri);
      writer.Key("diagnostics");
      writer.RawValue(file.items.c_str(), file.items.size(), rapidjson::kArrayType);
      writer.EndObject();
    }));
  }
}

void answerDocumentDiagnostics(const Workspace& workspace, const rapidjson::Value* params,
                               JsonWriter& result) {
  const DiagnosticsBook* book = checkedBook(workspace);
  const std::string uri = documentUri(params);
  const DiagnosticsBook::FileDiagnostics file =
      book != nullptr ? book->find(uri)
                      : DiagnosticsBook::FileDiagnostics{uri, noDiagnostics, noResult};
  writeReport(result, file, stringMember(params, "previousResultId"), false);
}

void answerWorkspaceDiagnostics(const Workspace& workspace, const rapidjson::Value* params,
                                JsonWriter& result) {
  const DiagnosticsBook* book = checkedBook(workspace);
  std::map<std::string, std::string> previous;  // result ids by URI
  const rapidjson::Value* ids = member(params, "previousResultIds");
  if (ids != nullptr && ids->IsArray()) {
    for (const rapidjson::Value& id : ids->GetArray()) {
      const std::string uri = pmc_cfg_api::uriWithBytesEncoded(stringMember(&id, "uri"));
      if (!uri.empty()) previous[uri] = stringMember(&id, "value");
    }
  }
  result.StartObject();
  result.Key("items");
  result.StartArray();
  if (book != nullptr) {
    for (const DiagnosticsBook::FileDiagnostics& file : book->all()) {
      const auto before = previous.find(file.uri);
      writeReport(result, file, before == previous.end() ? std::string() : before->second, true);
      if (before != previous.end()) previous.erase(before);
    }
  }
  // A file the client was told of before and that has no diagnostics now: an empty report.
  for (const auto& [uri, id] : previous) {
    if (id != noResult) writeReport(result, {uri, noDiagnostics, noResult}, id, true);
  }
  result.EndArray();
  result.EndObject();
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
