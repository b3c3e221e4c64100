#include "tools/lsp/features/completion.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/collateral_manager.h"
#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/cursor.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/features/tree_files.h"
#include "util/collateral_lookup.h"
#include "util/host_path.h"

namespace pmc_harness::lsp {
namespace {
namespace config = pmc_cfg_api::config;

// Completion kinds of file names.
constexpr int fileKind = 17;
constexpr int folderKind = 19;

// The most entries of a folder that file-name completion reads, and the most it offers.
constexpr std::size_t maxEntriesRead = 2000;
constexpr std::size_t maxFileNames = 200;

struct Completion {
  std::string label;
  int kind = 0;
  std::string documentation;
  bool replaces = false;  // replaces bytes [replaceStart, replaceEnd) of the text with its label
  std::size_t replaceStart = 0;
  std::size_t replaceEnd = 0;
};

// The folders a collateral lookup searches, the most specific first: those of the host's
// manager, else of the plug-in's own fallback.
std::vector<std::string> lookupFolders() {
  std::vector<std::string> candidates;
  // A name of one component: each candidate is a folder's path and that name.
  const std::string name = "x";
  if (const auto central = QEL::SHARED::CentralCollateralManager::getInstance()) {
    candidates = central->getCandidatePaths(name);
  } else {
    const pmc_cfg_api::FallbackCollateral fallback = pmc_cfg_api::getFallbackCollateral();
    const QEL::SHARED::CollateralManager manager(fallback.root, false, fallback.defaults);
    candidates = manager.getCandidatePaths(fallback.query, name);
  }
  std::vector<std::string> folders;
  for (const std::string& candidate : candidates) {
    const std::string folder =
        pmc_cfg_api::narrowOfPath(pmc_cfg_api::pathOfNarrow(candidate).parent_path());
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}

bool endsWithCaseless(const std::string& name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = name[name.size() - ending.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != ending[i]) return false;
  }
  return true;
}

// The names of files ending in `extension` and of folders that may complete the value written
// up to `offset` at `cursor`, looked up in `folders`: in the folder that the value's part up to
// its last separator names, those that start with the rest. Only what the value names leaves
// the folders: a ".." that is written, never one that is offered; an absolute value is left
// alone. False when a bound cut the listing short.
bool fileNamesAt(const Cursor& cursor, const std::string& text, std::size_t offset,
                 const std::vector<std::string>& folders, std::string_view extension,
                 std::vector<Completion>& offered) {
  const std::string written = text.substr(cursor.wordStart, offset - cursor.wordStart);
  const std::size_t separator = written.find_last_of("/\\");
  const std::string inner = separator == std::string::npos ? "" : written.substr(0, separator);
  const std::string prefix =
      separator == std::string::npos ? written : written.substr(separator + 1);
  if (!inner.empty() && pmc_cfg_api::pathOfNarrow(inner).has_root_path()) return true;
  if (separator == 0) return true;  // "/name": from the root of the file system
  std::set<std::string> names;
  bool whole = true;
  for (const std::string& folder : folders) {
    std::filesystem::path path = pmc_cfg_api::pathOfNarrow(folder);
    if (!inner.empty()) path /= pmc_cfg_api::pathOfNarrow(inner);
    std::error_code error;
    std::filesystem::directory_iterator entries(path, error);
    std::size_t read = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      if (++read > maxEntriesRead || names.size() >= maxFileNames) {
        whole = false;
        break;
      }
      std::string name;
      if (!pmc_cfg_api::narrowPath(entries->path().filename(), name)) continue;
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      if (name[0] == '.' && (prefix.empty() || prefix[0] != '.')) continue;
      std::error_code kindError;
      const bool folderEntry = entries->is_directory(kindError);
      if (!folderEntry && !endsWithCaseless(name, extension)) continue;
      if (!names.insert(folderEntry ? name + "/" : name).second) continue;
      Completion item{folderEntry ? name + "/" : name, folderEntry ? folderKind : fileKind, ""};
      item.replaces = true;
      item.replaceStart = cursor.wordStart + (separator == std::string::npos ? 0 : separator + 1);
      item.replaceEnd = offset;
      offered.push_back(std::move(item));
    }
  }
  // Folders list their entries in no order that lasts.
  std::sort(offered.begin(), offered.end(),
            [](const Completion& a, const Completion& b) { return a.label < b.label; });
  return whole;
}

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
  std::vector<Completion> offered;
  bool whole = true;
  const bool topLevel = document->path == workspace.topFile;
  const bool configPath = topLevel && cursor.element == "trace_source" &&
                          cursor.attribute == "configPath" && cursor.parents.size() == 1;
  const bool script = !topLevel && cursor.element == "script" && cursor.attribute == "name" &&
                      cursor.parents.size() == 1;
  if (cursor.kind == Cursor::Kind::attributeValue && (configPath || script)) {
    // After the check that is due: its session has set up the lookup.
    const std::shared_ptr<const CheckedTexts> checked = checkOfTree(workspace);
    std::vector<std::string> folders;
    if (script || workspace.configPathByLookup) {
      folders = lookupFolders();
    } else if (checked != nullptr) {
      // A source's file is found in the configuration directory, where the top-level file is.
      folders.push_back(pmc_cfg_api::narrowOfPath(
          pmc_cfg_api::pathOfNarrow(topFileOf(workspace, checked->report)).parent_path()));
    }
    whole = fileNamesAt(cursor, document->text, offset, folders, script ? ".py" : ".xml", offered);
  } else {
    offered = completionsAt(cursor, workspace.formatOf(*document));
  }
  result.StartObject();
  result.Key("isIncomplete");
  result.Bool(!whole);
  result.Key("items");
  result.StartArray();
  for (const Completion& item : offered) {
    result.StartObject();
    result.Key("label");
    writeText(result, item.label);
    result.Key("kind");
    result.Int(item.kind);
    if (!item.documentation.empty()) {
      result.Key("documentation");
      writeText(result, item.documentation);
    }
    if (item.replaces) {
      result.Key("textEdit");
      result.StartObject();
      writeRange(result, placeOfOffset(document->text, item.replaceStart, workspace.encoding),
                 placeOfOffset(document->text, item.replaceEnd, workspace.encoding));
      result.Key("newText");
      writeText(result, item.label);
      result.EndObject();
    }
    result.EndObject();
  }
  result.EndArray();
  result.EndObject();
}
}  // namespace pmc_harness::lsp
