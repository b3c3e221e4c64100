#include "tools/lsp/features/completion.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lsp/cursor.h"
#include "tools/lsp/document_store.h"

namespace pmc_harness::lsp {
namespace {
namespace config = pmc_cfg_api::config;

struct Completion {
  std::string label;
  int kind = 0;
  std::string documentation;
};

// What may be written at `cursor` in a file of `format`.
std::vector<Completion> completionsAt(const Cursor& cursor, const config::FileFormat& format) {
  std::vector<Completion> offered;
  if (cursor.kind == Cursor::Kind::elementName) {
    if (cursor.parents.empty()) {
      offered.push_back({format.root().name, classKind, format.root().help});
      return offered;
    }
    std::vector<std::string> outer(cursor.parents.begin(), cursor.parents.end() - 1);
    const config::ElementFormat* parent = describeElement(format, outer, cursor.parents.back());
    if (parent == nullptr) return offered;
    for (std::size_t i = 0; i < parent->childCount; ++i) {
      const config::ElementFormat* child =
          describeElement(format, cursor.parents, parent->children[i]);
      offered.push_back({parent->children[i], classKind, child != nullptr ? child->help : ""});
    }
    return offered;
  }
  const config::ElementFormat* element = describeElement(format, cursor.parents, cursor.element);
  if (element == nullptr) return offered;
  if (cursor.kind == Cursor::Kind::attributeName) {
    for (std::size_t i = 0; i < element->attributeCount; ++i) {
      const config::AttributeFormat& attribute = element->attributes[i];
      // Those written already are not offered again, but for the one being written.
      const std::string* written = cursor.value(attribute.name);
      if (written != nullptr && cursor.attribute != attribute.name) continue;
      offered.push_back({attribute.name, propertyKind, attribute.help});
    }
    return offered;
  }
  if (cursor.kind != Cursor::Kind::attributeValue) return offered;
  const config::AttributeFormat* attribute = element->attribute(cursor.attribute);
  if (attribute == nullptr) return offered;
  if (attribute->kind == config::ValueKind::setting) {
    for (std::size_t i = 0; i < config::settingCount(); ++i) {
      const config::SettingFormat& setting = config::settings()[i];
      offered.push_back({setting.name, valueKind, setting.help});
    }
    return offered;
  }
  std::vector<std::string_view> choices = config::valueChoices(attribute->kind);
  // A setting's value: the words that setting takes.
  const std::string* settingName = cursor.value("name");
  if (cursor.element == "config" && cursor.attribute == "value" && settingName != nullptr) {
    if (const config::SettingFormat* setting = config::findSetting(*settingName))
      choices = setting->choices;
  }
  for (const std::string_view choice : choices)
    offered.push_back({std::string(choice), valueKind, ""});
  return offered;
}
}  // namespace

void answerCompletion(const Workspace& workspace, const rapidjson::Value* params,
                      JsonWriter& result) {
  std::size_t offset = 0;
  const std::shared_ptr<const Document> document = workspace.documentAt(params, offset);
  if (document == nullptr) {
    result.Null();
    return;
  }
  const Cursor cursor = cursorAt(document->text, offset);
  result.StartObject();
  result.Key("isIncomplete");
  result.Bool(false);
  result.Key("items");
  result.StartArray();
  for (const Completion& item : completionsAt(cursor, workspace.formatOf(*document))) {
    result.StartObject();
    result.Key("label");
    writeText(result, item.label);
    result.Key("kind");
    result.Int(item.kind);
    if (!item.documentation.empty()) {
      result.Key("documentation");
      writeText(result, item.documentation);
    }
    result.EndObject();
  }
  result.EndArray();
  result.EndObject();
}
}  // namespace pmc_harness::lsp
