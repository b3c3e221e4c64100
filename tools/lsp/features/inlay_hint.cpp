#include "tools/lsp/features/inlay_hint.h"

#include <memory>
#include <string>

#include "tools/lsp/document_store.h"
#include "tools/lsp/features/register_picture.h"
#include "tools/lsp/lsp_text.h"

namespace pmc_harness::lsp {
void answerInlayHints(const Workspace& workspace, const rapidjson::Value* params,
                      JsonWriter& result) {
  result.StartArray();
  const std::shared_ptr<const Document> document =
      workspace.documents != nullptr ? workspace.documents->find(documentUri(params)) : nullptr;
  if (document != nullptr) {
    for (const RegisterElement& element : registerElements(document->text)) {
      if (!element.hasValue || element.valueEnd == 0 || element.fields.empty()) continue;
      const Place at = placeOfOffset(document->text, element.valueEnd, workspace.encoding);
      result.StartObject();
      result.Key("position");
      result.StartObject();
      result.Key("line");
      result.Uint64(at.line);
      result.Key("character");
      result.Uint64(at.character);
      result.EndObject();
      result.Key("label");
      writeText(result, decodedFields(element));
      result.Key("paddingLeft");
      result.Bool(true);
      result.EndObject();
    }
  }
  result.EndArray();
}
}  // namespace pmc_harness::lsp
