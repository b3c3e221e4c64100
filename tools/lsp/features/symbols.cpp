/*
 * Builds outlines of the XML files and answers the document and workspace symbol requests from
 * them. The text is read into a flat list of elements, from which outlineOfText makes a tree of
 * symbols that carry byte offsets; a table decides which elements appear and under which parents.
 * The document request writes that tree nested or flattened, as the client takes it. The workspace
 * request outlines every file of the checked tree, collects pointers to the matching symbols,
 * sorts and cuts them, and writes what remains. Offsets become lines and characters only when
 * written, so each tree must be paired with the text it was read from.
 */
#include "tools/lsp/features/symbols.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/features/tree_files.h"
#include "tools/lsp/features/xml_elements.h"

namespace pmc_harness::lsp {
namespace {
// The protocol's symbol kinds that the outline uses.
constexpr int fileSymbol = 1;
constexpr int moduleSymbol = 2;
constexpr int namespaceSymbol = 3;
constexpr int propertySymbol = 7;
constexpr int fieldSymbol = 8;
constexpr int structSymbol = 23;

// What an element of a source's file is in the outline: its kind, the attribute that names it
// and the one that tells more of it, and the elements that stand in it.
struct OutlineElement {
  std::string_view element;
  int kind;
  std::string_view nameAttribute;
  std::string_view detailAttribute;
  std::vector<std::string_view> children;
};
// The row of trace_source has to stay first, since outlineOfText starts from row 0. A tag named
// among the children of a row needs a row of its own, or addOutline leaves it out.
const OutlineElement outlineElements[] = {
    {"trace_source", moduleSymbol, "name", "", {"register_set", "script", "config"}},
    {"register_set", namespaceSymbol, "name", "valid", {"register"}},
    {"register", structSymbol, "name", "offset", {"field"}},
    {"field", fieldSymbol, "name", "lsb", {}},
    {"script", fileSymbol, "name", "enable_func", {}},
    {"config", propertySymbol, "name", "value", {}},
};

const OutlineElement* outlineOf(std::string_view element) {
  for (const OutlineElement& outline : outlineElements) {
    if (outline.element == element) return &outline;
  }
  return nullptr;
}

// One node of an outline. Offsets are bytes in the text that was read, with the end just past the
// last byte.
struct Symbol {
  std::string name;
  std::string detail;
  int kind = 0;
  std::size_t start = 0;  // the element's bytes
  std::size_t end = 0;
  std::size_t nameStart = 0;  // its name's, as written
  std::size_t nameEnd = 0;
  std::vector<Symbol> children;
};

// The symbol of `element`, named by its attribute `nameAttribute` (by `fallback` when it has
// none, by its tag when that is empty too, since no client shows a symbol without a name).
Symbol symbolOf(const XmlElement& element, int kind, std::string_view nameAttribute,
                const std::string& fallback) {
  Symbol symbol;
  symbol.kind = kind;
  symbol.start = element.start;
  symbol.end = element.end;
  // Without the naming attribute the selection falls on the tag's name, which begins one byte
  // after the '<'.
  symbol.nameStart = element.start + 1;
  symbol.nameEnd = element.nameEnd;
  if (const XmlAttribute* name = element.attribute(nameAttribute)) {
    symbol.name = name->value;
    // The value's range lies inside its quotes. An attribute with no quoted value has an empty
    // range at the end of its own name.
    symbol.nameStart = name->valueStart;
    symbol.nameEnd = name->valueEnd;
  } else {
    symbol.name = fallback;
  }
  // This also covers an attribute that is present but empty: instanceName="" gives the tag
  // trace_source, not the fallback, and the selection stays on the empty value.
  if (symbol.name.empty()) symbol.name = element.name;
  return symbol;
}

// Appends the symbol of the element at `index`, with the symbols of its children below it. A child
// counts only where the row of its parent lists it, so a field that stands directly in a
// trace_source is left out with all it holds. As the table has no cycle, the recursion goes no
// deeper than trace_source, register_set, register and field, however deep the XML is nested.
void addOutline(const std::vector<XmlElement>& elements, std::size_t index,
                const OutlineElement& outline, std::vector<Symbol>& into) {
  const XmlElement& element = elements[index];
  Symbol symbol = symbolOf(element, outline.kind, outline.nameAttribute, "");
  // The detail reads as attribute and value: a register with offset="0x10" shows offset=0x10.
  if (!outline.detailAttribute.empty()) {
    if (const XmlAttribute* detail = element.attribute(outline.detailAttribute))
      symbol.detail = std::string(outline.detailAttribute) + "=" + detail->value;
  }
  for (const std::size_t child : element.children) {
    const std::string& name = elements[child].name;
    if (std::find(outline.children.begin(), outline.children.end(), name) == outline.children.end())
      continue;
    if (const OutlineElement* inner = outlineOf(name))
      addOutline(elements, child, *inner, symbol.children);
  }
  into.push_back(std::move(symbol));
}

// The outline of `text`, a top-level file when `topLevel`, else a source's file.
std::vector<Symbol> outlineOfText(const std::string& text, bool topLevel) {
  const std::vector<XmlElement> elements = readXmlElements(text);
  std::vector<Symbol> symbols;
  if (elements.empty()) return symbols;
  // The root is the first element; a second one is no part of the document.
  if (topLevel) {
    for (const std::size_t child : elements.front().children) {
      const XmlElement& element = elements[child];
      if (element.name != "trace_source") continue;
      // A source without an instance name is named as the check names it.
      Symbol symbol = symbolOf(element, moduleSymbol, "instanceName", "pmc");
      if (const XmlAttribute* path = element.attribute("configPath")) symbol.detail = path->value;
      symbols.push_back(std::move(symbol));
    }
  } else if (elements.front().name == "trace_source") {
    // A file whose root is another element gets an empty outline.
    addOutline(elements, 0, outlineElements[0], symbols);
  }
  return symbols;
}

// Writes a DocumentSymbol and, by recursion, its children. The "range" covers the whole element
// and "selectionRange" just the name; the protocol wants the second to lie inside the first, which
// holds because the name is part of the element's start tag.
void writeDocumentSymbol(JsonWriter& writer, const Symbol& symbol,
                         const pmc_cfg_api::TextPlaces& places, Encoding encoding) {
  writer.StartObject();
  writer.Key("name");
  writeText(writer, symbol.name);
  if (!symbol.detail.empty()) {
    writer.Key("detail");
    writeText(writer, symbol.detail);
  }
  writer.Key("kind");
  writer.Int(symbol.kind);
  writeByteRange(writer, places, symbol.start, symbol.end, encoding);
  // Written out by hand, since writeByteRange puts its range under the key "range".
  writer.Key("selectionRange");
  writer.StartObject();
  writer.Key("start");
  const Place start = placeOfOffset(places, symbol.nameStart, encoding);
  const Place end = placeOfOffset(places, symbol.nameEnd, encoding);
  writer.StartObject();
  writer.Key("line");
  writer.Uint64(start.line);
  writer.Key("character");
  writer.Uint64(start.character);
  writer.EndObject();
  writer.Key("end");
  writer.StartObject();
  writer.Key("line");
  writer.Uint64(end.line);
  writer.Key("character");
  writer.Uint64(end.character);
  writer.EndObject();
  writer.EndObject();
  writer.Key("children");
  writer.StartArray();
  for (const Symbol& child : symbol.children) writeDocumentSymbol(writer, child, places, encoding);
  writer.EndArray();
  writer.EndObject();
}

// SymbolInformation of `symbol`, at `start`..`end` of its file.
void writeSymbolInformation(JsonWriter& writer, const Symbol& symbol, const std::string& container,
                            const std::string& uri, const pmc_cfg_api::TextPlaces& places,
                            std::size_t start, std::size_t end, Encoding encoding) {
  writer.StartObject();
  writer.Key("name");
  writeText(writer, symbol.name);
  writer.Key("kind");
  writer.Int(symbol.kind);
  writer.Key("location");
  writer.StartObject();
  writer.Key("uri");
  writeText(writer, uri);
  // The caller picks the range: the outline of a document passes the whole element, the workspace
  // search passes the name alone.
  writeByteRange(writer, places, start, end, encoding);
  writer.EndObject();
  if (!container.empty()) {
    writer.Key("containerName");
    writeText(writer, container);
  }
  writer.EndObject();
}

// Writes the tree in document order, each symbol before its children. The container is the name of
// the direct parent; at the top it is empty, and the key is then left out.
void writeFlat(JsonWriter& writer, const std::vector<Symbol>& symbols, const std::string& container,
               const std::string& uri, const pmc_cfg_api::TextPlaces& places, Encoding encoding) {
  for (const Symbol& symbol : symbols) {
    writeSymbolInformation(writer, symbol, container, uri, places, symbol.start, symbol.end,
                           encoding);
    writeFlat(writer, symbol.children, symbol.name, uri, places, encoding);
  }
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values, which bytes above 0x7F would be in a signed
  // char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// How closely `name` matches `query` (in lower case): 3 the same name, 2 a part of it, 1 its
// characters in order, 0 not at all. An empty query matches every name.
int matchOf(const std::string& name, const std::string& query) {
  const std::string lower = lowerCase(name);
  // The tests run from the strictest to the loosest, as an equal name also contains the query. For
  // the name PMCR, the query pmc is a part and gives 2; pmr skips the c and gives 1; rp finds its
  // r at the last character, has no p after it and gives 0.
  if (lower == query) return 3;
  if (lower.find(query) != std::string::npos) return 2;
  std::size_t at = 0;
  for (const char c : lower) {
    // Taking the earliest fit for each character is enough: a later one would only leave less of
    // the name for the rest of the query.
    if (at < query.size() && c == query[at]) ++at;
  }
  return at == query.size() ? 1 : 0;
}

// A match of the workspace search. It points to a symbol in an outline it does not own, so that
// outline must neither change nor go away while matches are in use.
struct Found {
  int match = 0;
  const Symbol* symbol = nullptr;
  std::string container;
  std::size_t file = 0;  // in the tree's files
};

void collectMatches(const std::vector<Symbol>& symbols, const std::string& container,
                    const std::string& query, std::size_t file, std::vector<Found>& found) {
  for (const Symbol& symbol : symbols) {
    // Scripts and settings never match, whatever the query; their children would still be
    // searched.
    const int match = symbol.kind == fileSymbol || symbol.kind == propertySymbol
                          ? 0
                          : matchOf(symbol.name, query);
    if (match > 0) found.push_back(Found{match, &symbol, container, file});
    collectMatches(symbol.children, symbol.name, query, file, found);
  }
}
}  // namespace

void answerDocumentSymbols(const Workspace& workspace, const rapidjson::Value* params,
                           JsonWriter& result) {
  const std::shared_ptr<const Document> document = workspace.documents->find(documentUri(params));
  if (document == nullptr) {
    result.Null();
    return;
  }
  // The same text yields a different outline by its role, and the path alone decides whether this
  // is the top-level file.
  const std::vector<Symbol> symbols =
      outlineOfText(document->text, document->path == workspace.topFile);
  const pmc_cfg_api::TextPlaces places(document->text);
  result.StartArray();
  if (workspace.hierarchicalSymbols) {
    for (const Symbol& symbol : symbols)
      writeDocumentSymbol(result, symbol, places, workspace.encoding);
  } else {
    writeFlat(result, symbols, "", document->uri, places, workspace.encoding);
  }
  result.EndArray();
}

void answerWorkspaceSymbols(const Workspace& workspace, const rapidjson::Value* params,
                            JsonWriter& result) {
  const std::shared_ptr<const CheckedTexts> checked = checkOfTree(workspace);
  std::vector<TreeFile> files;
  // Without a check there are no files, and the answer is an empty array rather than null.
  if (checked != nullptr) files = treeFiles(workspace, checked->report);
  const std::string topFile = checked != nullptr ? topFileOf(workspace, checked->report) : "";
  // Sized once, and each outline is filled before its matches are collected, so the pointers to
  // symbols stay valid until the answer is written.
  std::vector<std::vector<Symbol>> outlines(files.size());  // what `found` points into
  const std::string query = lowerCase(stringMember(params, "query"));
  std::vector<Found> found;
  for (std::size_t i = 0; i < files.size(); ++i) {
    outlines[i] = outlineOfText(files[i].text, files[i].path == topFile);
    collectMatches(outlines[i], "", query, i, found);
  }
  // The closest first, then by name, then as they stand in the tree.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.match != b.match) return a.match > b.match;
    return a.symbol->name < b.symbol->name;
  });
  // Cut after sorting, so that the matches dropped are the least close ones.
  if (found.size() > maxWorkspaceSymbols) found.resize(maxWorkspaceSymbols);
  // Made on first use, at most one for each file, so files with no match left after the cut cost
  // nothing here.
  std::vector<std::unique_ptr<pmc_cfg_api::TextPlaces>> places(files.size());
  result.StartArray();
  for (const Found& match : found) {
    const TreeFile& file = files[match.file];
    if (places[match.file] == nullptr)
      places[match.file] = std::make_unique<pmc_cfg_api::TextPlaces>(file.text);
    writeSymbolInformation(result, *match.symbol, match.container, file.uri, *places[match.file],
                           match.symbol->nameStart, match.symbol->nameEnd, workspace.encoding);
  }
  result.EndArray();
}
}  // namespace pmc_harness::lsp
