#include "tools/lsp/features/code_action.h"

#include <memory>
#include <string>
#include <vector>

#include "tools/check/fix_files.h"
#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/document_store.h"

namespace pmc_harness::lsp {
namespace {
// The quick fix of `problem` for `diagnostic` (as the client sent it) in `shown`: its edits.
void writeQuickFix(JsonWriter& writer, const CheckProblem& problem,
                   const rapidjson::Value& diagnostic, const std::vector<TextChange>& changes,
                   const Document& shown, Encoding encoding) {
  writer.StartObject();
  writer.Key("title");
  writeText(writer, "Change \"" + problem.replaces + "\" to \"" + problem.suggestion + "\"");
  writer.Key("kind");
  writer.String("quickfix");
  writer.Key("diagnostics");
  writer.StartArray();
  diagnostic.Accept(writer);
  writer.EndArray();
  writer.Key("isPreferred");
  writer.Bool(true);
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
}  // namespace

void answerCodeActions(const Workspace& workspace, const rapidjson::Value* params,
                       JsonWriter& result) {
  const std::shared_ptr<const Document> shown = workspace.documents->find(documentUri(params));
  const rapidjson::Value* given = member(member(params, "context"), "diagnostics");
  const std::shared_ptr<const CheckedTexts> checked = workspace.checks->latestCheck();
  result.StartArray();
  if (shown != nullptr && given != nullptr && given->IsArray() && checked != nullptr) {
    const std::vector<const CheckProblem*>& problems = checked->problemsOf(shown->path);
    for (const rapidjson::Value& diagnostic : given->GetArray()) {
      const std::string code = stringMember(&diagnostic, "code");
      const rapidjson::Value* line = member(member(member(&diagnostic, "range"), "start"), "line");
      if (code.empty() || line == nullptr || !line->IsUint64()) continue;
      for (const CheckProblem* problem : problems) {
        if (problem->rule != code || problem->line != line->GetUint64() + 1 ||
            !hasSureFix(*problem))
          continue;
        std::vector<TextChange> changes;
        std::string reason;
        if (!editsOf(*problem, shown->text, changes, reason)) continue;
        writeQuickFix(result, *problem, diagnostic, changes, *shown, workspace.encoding);
      }
    }
  }
  result.EndArray();
}
}  // namespace pmc_harness::lsp
