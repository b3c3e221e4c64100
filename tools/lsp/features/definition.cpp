#include "tools/lsp/features/definition.h"

#include <memory>
#include <string>

#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/cursor.h"
#include "tools/lsp/document_store.h"
#include "util/host_path.h"

namespace pmc_harness::lsp {
namespace {
// The file that the name at `cursor` of `document` leads to in `report`, or empty.
std::string targetAt(const Cursor& cursor, const Document& document, const Workspace& workspace,
                     const CheckReport& report) {
  std::string target;
  if (document.path == workspace.topFile) {
    // The sources stand in the report in the order of their elements.
    if (cursor.element == "trace_source" && cursor.attribute == "configPath" &&
        cursor.sameNameBefore < report.sources.size())
      target = report.sources[cursor.sameNameBefore].file;
  } else if (cursor.element == "script" && cursor.attribute == "name") {
    for (const CheckedSource& source : report.sources) {
      if (!source.file.empty() && pmc_cfg_api::canonicalPath(source.file) == document.path)
        target = source.script;
    }
  }
  return target;
}
}  // namespace

void answerDefinition(const Workspace& workspace, const rapidjson::Value* params,
                      JsonWriter& result) {
  std::size_t offset = 0;
  const std::shared_ptr<const Document> document = workspace.documentAt(params, offset);
  std::string target;
  if (document != nullptr) {
    const Cursor cursor = cursorAt(document->text, offset);
    const std::shared_ptr<const CheckedTexts> checked =
        cursor.kind == Cursor::Kind::attributeValue ? workspace.checks->latestCheck() : nullptr;
    if (checked != nullptr) target = targetAt(cursor, *document, workspace, checked->report);
  }
  if (target.empty()) {
    result.Null();
    return;
  }
  result.StartObject();
  result.Key("uri");
  writeText(result, uriOfSystemPath(pmc_cfg_api::canonicalPath(target)));
  writeRange(result, Place{}, Place{});
  result.EndObject();
}
}  // namespace pmc_harness::lsp
