/*
 * Answers the two rename requests by finding the source whose name stands at the cursor and
 * turning that name's places into text edits. Both handlers look up the document and offset, then
 * go through sourceNamesAt, which relies on the latest check to tell which source is meant.
 * Prepare writes back the range and text of that one name, or null. Rename also validates the new
 * name, then groups the places by file and writes one list of edits per file.
 */
#include "tools/lsp/features/rename.h"

#include <memory>
#include <vector>

#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/features/references.h"
#include "tools/lsp/features/xml_elements.h"
#include "util/utf8_text.h"

namespace pmc_harness::lsp {
namespace {
// The source's name at byte `offset` of `document`, with its places; of kind none where there
// is none, or no check to say which source it is.
NamedPlaces sourceNamesAt(const Workspace& workspace, const Document& document,
                          std::size_t offset) {
  const std::shared_ptr<const CheckedTexts> checked = checkOfTree(workspace);
  if (checked == nullptr) return {};
  NamedPlaces named = namesAt(workspace, document, offset, checked->report);
  // Names of other kinds are dropped here, so both handlers need to test for kind none alone.
  if (named.kind != NamedPlaces::Kind::source) return {};
  return named;
}

// Why `name` cannot be a source's name; empty when it can.
std::string nameFault(const std::string& name) {
  if (name.empty()) return "a source's name cannot be empty";
  if (pmc_cfg_api::repairUtf8(name) != name) return "the new name is not UTF-8 text";
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Unsigned, since bytes above 0x7F would be negative in a signed char and be taken for control
    // characters.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      return "the new name holds a control character, which an XML attribute cannot keep (a tab "
             "or line break would be read as a space)";
    }
    // U+FFFE is EF BF BE and U+FFFF is EF BF BF in UTF-8; the bound on i + 2 keeps the third byte
    // inside the name.
    if (c == 0xEF && name.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < name.size() &&
        (name[i + 2] == '\xBE' || name[i + 2] == '\xBF')) {
      return "the new name holds U+FFFE or U+FFFF, which XML does not allow";
    }
  }
  return {};
}

// Replaces the bytes of one place with the escaped name. Where the attribute is missing, the whole
// attribute is inserted with a space before it: for instanceName and the name a, the text is `
// instanceName="a"`. That form has double quotes around it, so a missing place must carry the
// double quote as its quote for the escaping to fit.
void writeEdit(JsonWriter& writer, const NamePlace& place, const pmc_cfg_api::TextPlaces& places,
               const std::string& newName, Encoding encoding) {
  writer.StartObject();
  writeByteRange(writer, places, place.start, place.end, encoding);
  writer.Key("newText");
  const std::string value = escapeAttributeValue(newName, place.quote);
  writeText(writer,
            place.missing ? std::string(" ") + place.attribute + "=\"" + value + "\"" : value);
  writer.EndObject();
}
}  // namespace

bool answerPrepareRename(const Workspace& workspace, const rapidjson::Value* params,
                         JsonWriter& result, RequestError&) {
  std::size_t offset = 0;
  const std::shared_ptr<const Document> document = workspace.documentAt(params, offset);
  const NamedPlaces named =
      document != nullptr ? sourceNamesAt(workspace, *document, offset) : NamedPlaces();
  if (named.kind == NamedPlaces::Kind::none) {
    result.Null();
    return true;
  }
  // The document is not null from here on, as a null one gives kind none and has been answered
  // above.
  const pmc_cfg_api::TextPlaces places(document->text);
  result.StartObject();
  writeByteRange(result, places, named.start, named.end, workspace.encoding);
  result.Key("placeholder");
  writeText(result, named.name);
  result.EndObject();
  return true;
}

bool answerRename(const Workspace& workspace, const rapidjson::Value* params, JsonWriter& result,
                  RequestError& error) {
  std::size_t offset = 0;
  const std::shared_ptr<const Document> document = workspace.documentAt(params, offset);
  const NamedPlaces named =
      document != nullptr ? sourceNamesAt(workspace, *document, offset) : NamedPlaces();
  if (named.kind == NamedPlaces::Kind::none) {
    error = {invalidParams,
             "no source's name stands here: a source is renamed at its instanceName in the "
             "top-level file or at the name of its own file"};
    return false;
  }
  const std::string newName = stringMember(params, "newName");
  const std::string fault = nameFault(newName);
  if (!fault.empty()) {
    error = {invalidParams, fault};
    return false;
  }
  // Both refusals return before this first write, so a refused request leaves the result
  // untouched.
  result.StartObject();
  // "documentChanges" is an array of objects, each with a versioned document and its edits;
  // "changes" is one object that maps a URI to its edits. The branches below must open and close
  // the same shape.
  result.Key(workspace.versionedEdits ? "documentChanges" : "changes");
  if (workspace.versionedEdits) {
    result.StartArray();
  } else {
    result.StartObject();
  }
  for (std::size_t index = 0; index < named.files.size(); ++index) {
    const TreeFile& file = named.files[index];
    std::vector<const NamePlace*> edits;
    for (const NamePlace& place : named.places) {
      if (place.file == index) edits.push_back(&place);
    }
    // A file without a place gets no entry, rather than an empty list of edits.
    if (edits.empty()) continue;
    if (workspace.versionedEdits) {
      result.StartObject();
      result.Key("textDocument");
      result.StartObject();
      result.Key("uri");
      writeText(result, file.uri);
      result.Key("version");
      if (file.version) {
        result.Int64(*file.version);
      } else {
        // In the protocol a null version means that the file is not open and its content on disk
        // is what counts.
        result.Null();
      }
      result.EndObject();
      result.Key("edits");
    } else {
      result.Key(file.uri.c_str(), static_cast<rapidjson::SizeType>(file.uri.size()));
    }
    // Byte offsets turn into lines and characters by the text of this same file, so the places
    // must have been found in that text.
    const pmc_cfg_api::TextPlaces places(file.text);
    result.StartArray();
    for (const NamePlace* place : edits)
      writeEdit(result, *place, places, newName, workspace.encoding);
    result.EndArray();
    if (workspace.versionedEdits) result.EndObject();
  }
  if (workspace.versionedEdits) {
    result.EndArray();
  } else {
    result.EndObject();
  }
  result.EndObject();
  return true;
}
}  // namespace pmc_harness::lsp
