/*
 * Finds the files that a check reached and gives their text to the features that work across
 * files. A caller gets a check from checkOfTree, must test it for null, and passes its report to
 * treeFiles, which resolves the paths to canonical form and reads each one. Open documents come
 * before the disk, so unsaved changes are seen.
 */
#include "tools/lsp/features/tree_files.h"

#include <memory>
#include <set>

#include "tools/lsp/document_store.h"
#include "util/file_text.h"
#include "util/host_path.h"

namespace pmc_harness::lsp {
std::shared_ptr<const CheckedTexts> checkOfTree(const Workspace& workspace) {
  std::shared_ptr<const CheckedTexts> checked = workspace.checks->latestCheck();
  if (checked == nullptr) {
    workspace.checks->requestCheck();
    // Asked again after the request, and the answer can still be null.
    checked = workspace.checks->latestCheck();
  }
  return checked;
}

std::string topFileOf(const Workspace& workspace, const CheckReport& report) {
  return report.file.empty() ? workspace.topFile : pmc_cfg_api::canonicalPath(report.file);
}

std::string sourceFileOf(const CheckReport& report, std::size_t index) {
  if (index >= report.sources.size() || report.sources[index].file.empty()) return {};
  return pmc_cfg_api::canonicalPath(report.sources[index].file);
}

bool readTreeFile(const Workspace& workspace, const std::string& path, TreeFile& file) {
  if (path.empty()) return false;
  if (const std::shared_ptr<const Document> open = workspace.documentOfPath(path)) {
    file = TreeFile{path, open->uri, open->text, open->version};
    return true;
  }
  std::string text;
  std::string reason;
  // The caller's file is assigned only after the read has succeeded.
  if (pmc_cfg_api::readFileText(path, text, reason) != pmc_cfg_api::FileRead::read) return false;
  file = TreeFile{path, uriOfSystemPath(path), std::move(text), std::nullopt};
  return true;
}

std::vector<TreeFile> treeFiles(const Workspace& workspace, const CheckReport& report) {
  std::vector<TreeFile> files;
  std::set<std::string> seen;
  const auto add = [&](const std::string& path) {
    TreeFile file;
    // The path is noted before it is read, so a file shared by two sources appears once and an
    // unreadable one is not tried again.
    if (seen.insert(path).second && readTreeFile(workspace, path, file))
      files.push_back(std::move(file));
  };
  add(topFileOf(workspace, report));
  for (std::size_t i = 0; i < report.sources.size(); ++i) add(sourceFileOf(report, i));
  return files;
}

void writeByteRange(JsonWriter& writer, const pmc_cfg_api::TextPlaces& places, std::size_t start,
                    std::size_t end, Encoding encoding) {
  writeRange(writer, placeOfOffset(places, start, encoding), placeOfOffset(places, end, encoding));
}
}  // namespace pmc_harness::lsp
