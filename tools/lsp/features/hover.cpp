#include "tools/lsp/features/hover.h"

#include <memory>
#include <string>
#include <vector>

#include "tools/lsp/cursor.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/features/register_picture.h"

namespace pmc_harness::lsp {
namespace {
namespace config = pmc_cfg_api::config;

// The description of what stands at `cursor` in a file of `format`, as Markdown; empty where
// the format describes nothing there.
std::string hoverTextAt(const Cursor& cursor, const config::FileFormat& format) {
  using Kind = Cursor::Kind;
  std::vector<std::string> parents = cursor.parents;
  if (cursor.kind == Kind::endTagName && !parents.empty()) parents.pop_back();
  const config::ElementFormat* element = describeElement(format, parents, cursor.element);
  if (element == nullptr || cursor.kind == Kind::text) return {};
  if (cursor.kind == Kind::elementName || cursor.kind == Kind::endTagName)
    return "`" + cursor.element + "` (element)\n\n" + element->help;
  const config::AttributeFormat* attribute = element->attribute(cursor.attribute);
  if (attribute == nullptr) return {};
  if (cursor.kind == Kind::attributeValue) {
    // A setting's name: that setting's description.
    if (attribute->kind != config::ValueKind::setting) return {};
    const std::string* name = cursor.value(cursor.attribute);
    const config::SettingFormat* setting = name != nullptr ? config::findSetting(*name) : nullptr;
    if (setting == nullptr) return {};
    return "`" + std::string(setting->name) + "` (setting): " + setting->values + "\n\n" +
           setting->help;
  }
  std::string text = "`" + cursor.attribute + "` (attribute of `" + cursor.element + "`, ";
  text += attribute->required ? "required" : "optional";
  if (attribute->defaultValue != nullptr && *attribute->defaultValue != '\0')
    text += std::string(", default `") + attribute->defaultValue + "`";
  return text + ")\n\n" + attribute->help;
}

// `markdown` as plain text, for a client that shows no Markdown: without the backquotes of its
// code spans.
std::string plainTextOf(const std::string& markdown) {
  std::string text;
  text.reserve(markdown.size());
  for (const char c : markdown) {
    if (c != '`') text.push_back(c);
  }
  return text;
}
}  // namespace

void answerHover(const Workspace& workspace, const rapidjson::Value* params, JsonWriter& result) {
  std::size_t offset = 0;
  const std::shared_ptr<const Document> document = workspace.documentAt(params, offset);
  if (document == nullptr) {
    result.Null();
    return;
  }
  const Cursor cursor = cursorAt(document->text, offset);
  std::string text = hoverTextAt(cursor, workspace.formatOf(*document));
  appendRegisterPicture(text, document->text, offset);
  if (text.empty()) {
    result.Null();
    return;
  }
  result.StartObject();
  result.Key("contents");
  result.StartObject();
  result.Key("kind");
  result.String(workspace.markdownHover ? "markdown" : "plaintext");
  result.Key("value");
  writeText(result, workspace.markdownHover ? text : plainTextOf(text));
  result.EndObject();
  writeRange(result, placeOfOffset(document->text, cursor.wordStart, workspace.encoding),
             placeOfOffset(document->text, cursor.wordEnd, workspace.encoding));
  result.EndObject();
}
}  // namespace pmc_harness::lsp
