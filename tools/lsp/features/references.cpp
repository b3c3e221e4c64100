#include "tools/lsp/features/references.h"

#include <memory>
#include <set>

#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/cursor.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/features/xml_elements.h"
#include "util/host_path.h"

namespace pmc_harness::lsp {
namespace {
// The place of attribute `attribute` of `element`, in file `file`.
NamePlace placeOf(const XmlElement& element, const char* attribute, std::size_t file,
                  bool declaration) {
  NamePlace place;
  place.file = file;
  place.attribute = attribute;
  place.declaration = declaration;
  if (const XmlAttribute* written = element.attribute(attribute)) {
    place.start = written->valueStart;
    place.end = written->valueEnd;
    place.quote = written->quote;
  } else {
    place.missing = true;
    place.start = place.end = element.nameEnd;
  }
  return place;
}

// The index of the file at canonical `path` in `named.files`, read when it is not there yet;
// false when it cannot be read.
bool fileIndex(const Workspace& workspace, const std::string& path, NamedPlaces& named,
               std::size_t& index) {
  for (index = 0; index < named.files.size(); ++index) {
    if (named.files[index].path == path) return true;
  }
  TreeFile file;
  if (!readTreeFile(workspace, path, file)) return false;
  named.files.push_back(std::move(file));
  return true;
}

// The places of the sources `group` of `report` (indices), and of the name of their file `path`.
void addSourcePlaces(const Workspace& workspace, const CheckReport& report,
                     const std::set<std::size_t>& group, const std::string& path,
                     NamedPlaces& named) {
  std::size_t top = 0;
  if (!group.empty() && fileIndex(workspace, topFileOf(workspace, report), named, top)) {
    // The sources stand in the report in the order of their elements.
    std::size_t source = 0;
    for (const XmlElement& element : readXmlElements(named.files[top].text)) {
      if (element.name != "trace_source") continue;
      if (group.count(source++) != 0)
        named.places.push_back(placeOf(element, "instanceName", top, true));
    }
  }
  std::size_t file = 0;
  if (!path.empty() && fileIndex(workspace, path, named, file)) {
    const std::vector<XmlElement> elements = readXmlElements(named.files[file].text);
    if (!elements.empty() && elements.front().name == "trace_source")
      named.places.push_back(placeOf(elements.front(), "name", file, false));
  }
}

// Every element named `element` whose attribute "name" is `name`, directly inside the root of
// a source's file of the tree.
void addNamedElements(const Workspace& workspace, const CheckReport& report, const char* element,
                      const std::string& name, NamedPlaces& named) {
  const std::string top = topFileOf(workspace, report);
  std::set<std::string> seen{top};
  for (std::size_t i = 0; i < report.sources.size(); ++i) {
    const std::string path = sourceFileOf(report, i);
    std::size_t file = 0;
    if (path.empty() || !seen.insert(path).second || !fileIndex(workspace, path, named, file))
      continue;
    const std::vector<XmlElement> elements = readXmlElements(named.files[file].text);
    if (elements.empty()) continue;
    for (const std::size_t child : elements.front().children) {
      if (elements[child].name == element && elements[child].value("name") == name)
        named.places.push_back(placeOf(elements[child], "name", file, false));
    }
  }
}
}  // namespace

NamedPlaces namesAt(const Workspace& workspace, const Document& document, std::size_t offset,
                    const CheckReport& report) {
  NamedPlaces named;
  const Cursor cursor = cursorAt(document.text, offset);
  if (cursor.kind != Cursor::Kind::attributeValue) return named;
  // The name as a reader sees it, from the element that holds the position.
  for (const XmlElement& element : readXmlElements(document.text)) {
    const XmlAttribute* attribute = element.attribute(cursor.attribute);
    if (attribute != nullptr && attribute->valueStart == cursor.wordStart) {
      named.name = attribute->value;
      named.start = attribute->valueStart;
      named.end = attribute->valueEnd;
    }
  }
  const bool topLevel = document.path == topFileOf(workspace, report);
  if (topLevel && cursor.element == "trace_source" && cursor.attribute == "instanceName" &&
      cursor.parents.size() == 1) {
    named.kind = NamedPlaces::Kind::source;
    const std::size_t index = cursor.sameNameBefore;
    const std::string path = sourceFileOf(report, index);
    std::set<std::size_t> group{index};
    // The check reads one file for all the sources whose lookups found the same path, so the
    // paths compare as the report has them, without making each canonical.
    for (std::size_t i = 0; i < report.sources.size() && !path.empty(); ++i) {
      if (report.sources[i].file == report.sources[index].file) group.insert(i);
    }
    addSourcePlaces(workspace, report, group, path, named);
  } else if (!topLevel && cursor.element == "trace_source" && cursor.attribute == "name" &&
             cursor.parents.empty()) {
    named.kind = NamedPlaces::Kind::source;
    std::set<std::size_t> group;
    for (std::size_t i = 0; i < report.sources.size(); ++i) {
      if (sourceFileOf(report, i) == document.path) group.insert(i);
    }
    addSourcePlaces(workspace, report, group, document.path, named);
  } else if (!topLevel && cursor.element == "register_set" && cursor.attribute == "name" &&
             cursor.parents.size() == 1) {
    named.kind = NamedPlaces::Kind::registerSet;
    addNamedElements(workspace, report, "register_set", named.name, named);
    for (NamePlace& place : named.places) {
      place.declaration =
          named.files[place.file].path == document.path && place.start == named.start;
    }
  } else if (!topLevel && cursor.element == "script" && cursor.attribute == "name" &&
             cursor.parents.size() == 1) {
    named.kind = NamedPlaces::Kind::script;
    addNamedElements(workspace, report, "script", named.name, named);
    for (std::size_t i = 0; i < report.sources.size(); ++i) {
      if (!report.sources[i].script.empty() && sourceFileOf(report, i) == document.path)
        named.scriptFile = pmc_cfg_api::canonicalPath(report.sources[i].script);
    }
  }
  return named;
}

void answerReferences(const Workspace& workspace, const rapidjson::Value* params,
                      JsonWriter& result) {
  std::size_t offset = 0;
  const std::shared_ptr<const Document> document = workspace.documentAt(params, offset);
  const std::shared_ptr<const CheckedTexts> checked =
      document != nullptr ? checkOfTree(workspace) : nullptr;
  if (checked == nullptr) {
    result.Null();
    return;
  }
  const NamedPlaces named = namesAt(workspace, *document, offset, checked->report);
  const rapidjson::Value* include = member(member(params, "context"), "includeDeclaration");
  const bool declarations = include != nullptr && include->IsBool() && include->GetBool();
  const auto writeLocation = [&](const std::string& uri, const pmc_cfg_api::TextPlaces& places,
                                 std::size_t start, std::size_t end) {
    result.StartObject();
    result.Key("uri");
    writeText(result, uri);
    writeByteRange(result, places, start, end, workspace.encoding);
    result.EndObject();
  };
  result.StartArray();
  std::vector<std::unique_ptr<pmc_cfg_api::TextPlaces>> places(named.files.size());
  for (const NamePlace& place : named.places) {
    // A default name is written nowhere, so nothing refers to it there.
    if (place.missing || (place.declaration && !declarations)) continue;
    const TreeFile& file = named.files[place.file];
    if (places[place.file] == nullptr)
      places[place.file] = std::make_unique<pmc_cfg_api::TextPlaces>(file.text);
    writeLocation(file.uri, *places[place.file], place.start, place.end);
  }
  if (declarations && !named.scriptFile.empty()) {
    const pmc_cfg_api::TextPlaces start("");
    writeLocation(uriOfSystemPath(named.scriptFile), start, 0, 0);
  }
  result.EndArray();
}
}  // namespace pmc_harness::lsp
