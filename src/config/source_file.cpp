#include "config/source_file.h"

#include <string_view>
#include <utility>

#include "config/suggestion.h"

namespace pmc_cfg_api::config {
namespace {
const ElementFormat& element(const char* name) { return *sourceFileFormat().element(name); }

ScriptEntry readScript(const pugi::xml_node& node, const XmlFile& file) {
  ScriptEntry entry;
  entry.at = file.at(node);
  const auto read = [&](const char* name, std::string& value, Range& at) {
    const pugi::xml_attribute attribute = node.attribute(name);
    value = attribute.value();
    at = attribute ? file.valueAt(attribute) : entry.at;
  };
  read("name", entry.attributes.name, entry.nameAt);
  read("enable_func", entry.attributes.enableFunction, entry.enableAt);
  read("disable_func", entry.attributes.disableFunction, entry.disableAt);
  return entry;
}

SettingEntry readSetting(const pugi::xml_node& node, const XmlFile& file) {
  SettingEntry entry;
  entry.at = file.at(node);
  const pugi::xml_attribute name = node.attribute("name");
  const pugi::xml_attribute value = node.attribute("value");
  entry.hasName = !name.empty();
  entry.name = name.value();
  entry.hasValue = !value.empty();
  entry.value = value.value();
  entry.nameAt = name ? file.valueAt(name) : entry.at;
  entry.valueAt = value ? file.valueAt(value) : entry.at;
  return entry;
}

// Whether the top element is to be read: it is "trace_source", or most likely means it.
bool readTop(const pugi::xml_node& top, FileDiagnostics& diagnostics, SourceFile& source) {
  source.at = diagnostics.file().at(top);
  const std::string_view name = top.name();
  source.topIsSource = name == "trace_source";
  if (source.topIsSource) return true;
  const std::vector<std::string> meant = closestNames(name, {"trace_source"});
  source.wrongTop = diagnostics.add(
      DiagnosticKind::wrongTopElement, top,
      "the top element is \"" + std::string(name) + "\", not \"trace_source\"", meant, name);
  return !meant.empty();
}
}  // namespace

SourceFile readSourceFile(FileDiagnostics& diagnostics) {
  SourceFile source;
  const XmlFile& file = diagnostics.file();
  const pugi::xml_node top = file.top();
  if (!readTop(top, diagnostics, source)) return source;
  source.contentRead = true;
  const ElementFormat& format = element("trace_source");
  diagnostics.checkAttributes(format, top);
  const pugi::xml_attribute name = top.attribute("name");
  source.hasName = !name.empty();
  source.name = name.value();
  source.nameAt = name ? file.valueAt(name) : source.at;

  std::vector<pugi::xml_node> scripts;
  for (const pugi::xml_node& child : top.children()) {
    if (isText(child)) {
      diagnostics.ignoreText(top, child);
      continue;
    }
    if (child.type() != pugi::node_element || isForeignName(child.name())) continue;
    const std::string_view childName = child.name();
    const ElementFormat* meant = &format;
    if (childName == "register_set") {
      readRegisterSet(child, diagnostics, source.registerSets);
    } else if (childName == "script") {
      scripts.push_back(child);
    } else if (childName == "config") {
      diagnostics.checkLeaf(element("config"), child);
      source.settings.push_back(readSetting(child, file));
    } else if ((meant = diagnostics.ignoreElement(format, sourceFileFormat(), child)) != nullptr &&
               meant != &element("register_set")) {
      diagnostics.checkLeaf(*meant, child);  // what else a misspelt element gets wrong
    }
  }
  for (const pugi::xml_node& script : scripts) {
    // In register mode no script is read, so what it holds does not matter.
    if (!source.registerMode()) diagnostics.checkLeaf(element("script"), script);
    source.scripts.push_back(readScript(script, file));
  }
  return source;
}
}  // namespace pmc_cfg_api::config
