#include "config/file_diagnostics.h"

#include <utility>

#include "config/suggestion.h"

namespace pmc_cfg_api::config {
FileDiagnostics::FileDiagnostics(const XmlFile& file, const std::string& shownPath,
                                 DiagnosticLog& log, std::vector<Diagnostic>& into)
    : xml(file), shownPath(shownPath), log(log), into(into) {}

namespace {
// Whether `name` can stand in a name or a quoted value as it is, with no XML escape.
bool needsNoEscape(const std::string& name) {
  return name.find_first_of("<>&\"'") == std::string::npos;
}
}  // namespace

int FileDiagnostics::add(DiagnosticKind kind, const Range& range, const std::string& text,
                         const std::vector<std::string>& names, std::string_view written) {
  const int place = addDiagnostic(log, into, kind, shownPath, range, text, names, written);
  if (place < 0) return place;
  Diagnostic& added = entry(place);
  const bool sure = !added.suggestion.empty() && !written.empty() && added.suggestion != written &&
                    needsNoEscape(added.suggestion) && xml.textOf(range) == written;
  if (sure) added.fix.push_back({range, added.suggestion});
  return place;
}

int FileDiagnostics::add(DiagnosticKind kind, const pugi::xml_node& node, const std::string& text,
                         const std::vector<std::string>& names, std::string_view written) {
  // Past the cap nothing is placed: a place costs a walk of its line.
  if (!keeps(kind)) {
    skip(kind);
    return -1;
  }
  const Range range = xml.at(node);
  if (node.type() != pugi::node_element || written != node.name()) {
    return add(kind, range, text, names, written);
  }
  const int place = addDiagnostic(log, into, kind, shownPath, range, text, names, written);
  if (place < 0) return place;
  Diagnostic& added = entry(place);
  if (added.suggestion.empty() || added.suggestion == written || !needsNoEscape(added.suggestion))
    return place;
  for (const Range& name : xml.namesOf(node)) added.fix.push_back({name, added.suggestion});
  return place;
}

int addDiagnostic(DiagnosticLog& log, std::vector<Diagnostic>& into, DiagnosticKind kind,
                  const std::string& file, const Range& range, const std::string& text,
                  const std::vector<std::string>& names, std::string_view written) {
  if (!log.admit(file, kind)) return -1;
  Diagnostic diagnostic;
  diagnostic.kind = kind;
  diagnostic.file = file;
  diagnostic.line = range.start.line;
  diagnostic.column = range.start.column;
  diagnostic.range = range;
  diagnostic.text = text + didYouMean(names);
  if (names.size() == 1) {
    diagnostic.suggestion = names.front();
    diagnostic.replaces = written;
  }
  into.push_back(std::move(diagnostic));
  return static_cast<int>(into.size() - 1);
}

void FileDiagnostics::checkAttributes(const ElementFormat& format, const pugi::xml_node& element) {
  // The known attributes the element lacks, which a misspelt one may have meant.
  std::vector<std::string_view> absent;
  for (std::size_t i = 0; i < format.attributeCount; ++i) {
    if (!element.attribute(format.attributes[i].name))
      absent.emplace_back(format.attributes[i].name);
  }
  for (const pugi::xml_attribute& attribute : element.attributes()) {
    const std::string_view name = attribute.name();
    if (format.attribute(name) != nullptr) {
      if (xml.valueHoldsNul(attribute)) {
        addAtValue(DiagnosticKind::nulInValue, attribute,
                   "attribute \"" + std::string(name) + "\" of \"" + element.name() +
                       "\" holds \"&#0;\", which ends its value: it reads as \"" +
                       attribute.value() + "\"");
      }
      continue;
    }
    if (isForeignName(name)) continue;
    if (!keeps(DiagnosticKind::attributeIgnored)) {
      skip(DiagnosticKind::attributeIgnored);
      continue;
    }
    add(DiagnosticKind::attributeIgnored, xml.at(attribute),
        "attribute \"" + std::string(name) + "\" of \"" + element.name() + "\" is ignored",
        closestNames(name, absent), name);
  }
}

const ElementFormat* FileDiagnostics::ignoreElement(const ElementFormat& parent,
                                                    const FileFormat& formats,
                                                    const pugi::xml_node& child) {
  std::vector<std::string_view> children(parent.children, parent.children + parent.childCount);
  const std::vector<std::string> names = closestNames(child.name(), children);
  add(DiagnosticKind::elementIgnored, child,
      "element \"" + std::string(child.name()) + "\" is ignored", names, child.name());
  return names.size() == 1 ? formats.element(names.front()) : nullptr;
}

void FileDiagnostics::ignoreText(const pugi::xml_node& parent, const pugi::xml_node& child) {
  add(DiagnosticKind::textIgnored, child,
      "text in \"" + std::string(parent.name()) + "\" is ignored");
}

void FileDiagnostics::checkLeaf(const ElementFormat& format, const pugi::xml_node& element) {
  checkAttributes(format, element);
  for (const pugi::xml_node& child : element.children()) {
    if (isText(child)) {
      ignoreText(element, child);
    } else if (child.type() == pugi::node_element && !isForeignName(child.name())) {
      add(DiagnosticKind::elementIgnored, child,
          "element \"" + std::string(child.name()) + "\" is ignored");
    }
  }
}

bool isText(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}
}  // namespace pmc_cfg_api::config
