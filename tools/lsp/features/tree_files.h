#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_TREE_FILES_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_TREE_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/positions.h"
#include "tools/check/check_report.h"
#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

// The files of the tree that the check reaches, for the features that answer across files: each
// as the editor holds it when it is open, else as it is on disk.
namespace pmc_harness::lsp {
struct TreeFile {
  std::string path;  // canonical
  std::string uri;   // the open document's, else the file's
  std::string text;
  std::optional<std::int64_t> version;  // the open document's; none for a file read from disk
};

// The check of the documents as they are now, made now when no check has been made yet (no
// document was opened); null when the checks cannot run.
std::shared_ptr<const CheckedTexts> checkOfTree(const Workspace& workspace);

// The canonical path of the top-level file that `report` names, else the workspace's.
std::string topFileOf(const Workspace& workspace, const CheckReport& report);
// The canonical path of the file of source `index` of `report`; empty when it has none.
std::string sourceFileOf(const CheckReport& report, std::size_t index);

// Reads the file at canonical `path` into `file`; false, leaving `file` alone, when it is neither
// open nor a readable regular file.
bool readTreeFile(const Workspace& workspace, const std::string& path, TreeFile& file);
// The top-level file of `report`, then the file of each source, each once, in that order; a file
// that cannot be read is left out.
std::vector<TreeFile> treeFiles(const Workspace& workspace, const CheckReport& report);

// A range {"start", "end"} under the key "range", of bytes [start, end) of the text of `places`.
void writeByteRange(JsonWriter& writer, const pmc_cfg_api::TextPlaces& places, std::size_t start,
                    std::size_t end, Encoding encoding);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_TREE_FILES_H_
