#include "config/register_sets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/format.h"
#include "config/suggestion.h"

namespace pmc_cfg_api::config {
namespace {
const FileFormat& formats() { return registerSetFormat(); }
const ElementFormat& setFormat() { return *formats().element("register_set"); }
const ElementFormat& registerFormat() { return *formats().element("register"); }
const ElementFormat& fieldFormat() { return *formats().element("field"); }

// What an entry's report starts with: "register "R" left out: ", or nothing for an element that
// is read only for what else is wrong in it (one the host ignores as a whole).
struct Owner {
  std::string prefix;
  DiagnosticKind kind;
};

Owner ownerOf(const char* what, std::string_view name, bool ignored) {
  if (ignored) return {"", DiagnosticKind::elementIgnored};
  const std::string named =
      name.empty() ? what : std::string(what) + " \"" + std::string(name) + "\"";
  return {named + " left out: ", DiagnosticKind::entryLeftOut};
}

// The numbers that the attribute `name` of the register-set format takes ("from 0 to 31"), for
// an element of any name: a misspelt element is read as the one it means.
std::string numberRangeOf(const char* name) {
  for (std::size_t i = 0; i < formats().elementCount; ++i) {
    const AttributeFormat* attribute = formats().elements[i].attribute(name);
    if (attribute != nullptr) return numberRange(attribute->kind);
  }
  return "";
}

// Reads the numeric attribute `name` of `node`, if present, into `value`; reports it and answers
// false when it is not a number within `limit`, naming the numbers the attribute takes.
bool readNumber(const pugi::xml_node& node, const char* name, std::uint64_t limit,
                std::uint64_t& value, const Owner& owner, const std::string& field,
                FileDiagnostics& diagnostics) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return true;
  if (readFormatNumber(attribute.value(), limit, value)) return true;
  diagnostics.addAtValue(owner.kind, attribute,
                         owner.prefix + field + name + " \"" + attribute.value() +
                             "\" is not a number " + numberRangeOf(name));
  return false;
}

// Reads a field into `fields` (when not null); false, after reporting every fault, when the host
// leaves it out, and its register with it.
bool readField(const pugi::xml_node& node, const Owner& owner, FileDiagnostics& diagnostics,
               std::vector<std::string>* fields, std::vector<ModelField>* model = nullptr) {
  diagnostics.checkLeaf(fieldFormat(), node);
  const std::string name = node.attribute("name").value();
  if (name.empty()) {
    diagnostics.add(owner.kind, node, owner.prefix + "a field has no name");
    return false;
  }
  const std::string field = "field \"" + name + "\"";
  std::uint64_t lsb = 0;
  std::uint64_t width = 1;
  bool taken = true;
  if (!node.attribute("lsb")) {
    diagnostics.add(owner.kind, node, owner.prefix + field + " has no lsb");
    taken = false;
  } else {
    taken = readNumber(node, "lsb", 31, lsb, owner, field + ": ", diagnostics);
  }
  const bool widthRead = readNumber(node, "width", 32, width, owner, field + ": ", diagnostics);
  if (taken && widthRead && (width == 0 || lsb + width > 32)) {
    diagnostics.add(owner.kind, node, owner.prefix + field + " does not fit in 32 bits");
    taken = false;
  }
  taken = taken && widthRead;
  if (taken && fields != nullptr) fields->push_back(name);
  if (taken && model != nullptr) {
    model->push_back({name, static_cast<unsigned>(lsb), static_cast<unsigned>(width),
                      diagnostics.file().at(node)});
  }
  return taken;
}

// Reads a register of the set `setName` into `into` (when not null); false, after reporting
// every fault, when the host leaves it out. `ignored`: an element the host ignores as a whole.
bool readRegister(const pugi::xml_node& node, const std::string& setName, bool ignored,
                  FileDiagnostics& diagnostics, RegisterSets* into) {
  const XmlFile& file = diagnostics.file();
  const auto valueAt = [&](const char* attribute) {
    const pugi::xml_attribute found = node.attribute(attribute);
    return found ? file.valueAt(found) : file.at(node);
  };
  diagnostics.checkAttributes(registerFormat(), node);
  const std::string name = node.attribute("name").value();
  const Owner owner = ownerOf("register", name, ignored);
  bool taken = true;
  if (name.empty()) {
    diagnostics.add(owner.kind, node, owner.prefix + "no name");
    taken = false;
  }
  std::uint64_t offset = 0;
  std::uint64_t value = 0;
  std::uint64_t mask = 0xFFFFFFFFu;
  taken = readNumber(node, "offset", UINT64_MAX, offset, owner, "", diagnostics) && taken;
  taken = readNumber(node, "value", 0xFFFFFFFFu, value, owner, "", diagnostics) && taken;
  taken = readNumber(node, "rmw_mask", 0xFFFFFFFFu, mask, owner, "", diagnostics) && taken;
  const pugi::xml_attribute command = node.attribute("command");
  const std::string_view op = command ? command.value() : "write";
  if (op != "write" && op != "read") {
    diagnostics.addAtValue(
        owner.kind, command,
        owner.prefix + "command \"" + std::string(op) + "\" is neither write nor read",
        closestNames(op, valueChoices(ValueKind::command)));
    taken = false;
  }
  CheckedRegister reg{setName, name, {}};
  ModelRegister model;
  model.name = name;
  model.offset = offset;
  model.value = static_cast<std::uint32_t>(value);
  model.rmwMask = static_cast<std::uint32_t>(mask);
  model.hasValue = static_cast<bool>(node.attribute("value"));
  model.isRead = op == "read";
  model.at = file.at(node);
  model.offsetAt = valueAt("offset");
  model.valueAt = valueAt("value");
  model.commandAt = valueAt("command");
  for (const pugi::xml_node& child : node.children()) {
    if (isText(child)) {
      diagnostics.ignoreText(node, child);
      continue;
    }
    if (child.type() != pugi::node_element || isForeignName(child.name())) continue;
    if (std::string_view(child.name()) == "field") {
      taken = readField(child, owner, diagnostics, &reg.fields, &model.fields) && taken;
    } else if (diagnostics.ignoreElement(registerFormat(), formats(), child) == &fieldFormat()) {
      readField(child, Owner{"", DiagnosticKind::elementIgnored}, diagnostics, nullptr);
    }
  }
  if (taken && into != nullptr) {
    into->registers.push_back(std::move(reg));
    model.set = into->model.size() - 1;
    into->modelRegisters.push_back(std::move(model));
  }
  return taken;
}
}  // namespace

void readRegisterSet(const pugi::xml_node& set, FileDiagnostics& diagnostics, RegisterSets& into) {
  diagnostics.checkAttributes(setFormat(), set);
  const std::string name = set.attribute("name").value();
  const Owner owner = ownerOf("register_set", name, false);
  bool taken = true;
  if (name.empty()) {
    diagnostics.add(owner.kind, set, owner.prefix + "no name");
    taken = false;
  }
  std::uint64_t valid = 1;
  taken = readNumber(set, "valid", 0xFFFFFFFFu, valid, owner, "", diagnostics) && taken;
  if (taken) {
    ++into.sets;
    const pugi::xml_attribute validAttribute = set.attribute("valid");
    const XmlFile& file = diagnostics.file();
    into.model.push_back({name, static_cast<std::uint32_t>(valid), file.at(set),
                          validAttribute ? file.valueAt(validAttribute) : file.at(set)});
  }
  for (const pugi::xml_node& child : set.children()) {
    if (isText(child)) {
      diagnostics.ignoreText(set, child);
      continue;
    }
    if (child.type() != pugi::node_element || isForeignName(child.name())) continue;
    if (std::string_view(child.name()) == "register") {
      readRegister(child, name, false, diagnostics, taken ? &into : nullptr);
    } else if (diagnostics.ignoreElement(setFormat(), formats(), child) == &registerFormat()) {
      readRegister(child, name, true, diagnostics, nullptr);
    }
  }
}
}  // namespace pmc_cfg_api::config
