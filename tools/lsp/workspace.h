#ifndef PMC_CFG_API_TOOLS_LSP_WORKSPACE_H_
#define PMC_CFG_API_TOOLS_LSP_WORKSPACE_H_

#include <rapidjson/document.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "config/format.h"
#include "tools/lsp/lsp_text.h"

namespace pmc_harness::lsp {
class CheckScheduler;
class DiagnosticsBook;
class DocumentStore;
struct Document;

// What the features answer from: the open documents, the checks, and what "initialize" and the
// client's settings settled. Changed only while no checking thread runs, so that both threads
// read it.
struct Workspace {
  Encoding encoding = Encoding::utf16;     // of the characters of positions
  bool markdownHover = true;               // hover in Markdown; else in plain text
  std::string topFile;                     // the top-level file, canonical
  std::string projectFile;                 // the project file, canonical, or empty
  std::string rulePage;                    // the URI of checks.md, or empty
  DocumentStore* documents = nullptr;      // borrowed
  CheckScheduler* checks = nullptr;        // borrowed
  DiagnosticsBook* diagnostics = nullptr;  // borrowed

  // The format of `document`: the top-level file's, or a source's file's.
  const pmc_cfg_api::config::FileFormat& formatOf(const Document& document) const;
  // The open document that `params` names ("textDocument"), with the byte offset of its
  // "position" in `offset`; null for a document that is not open.
  std::shared_ptr<const Document> documentAt(const rapidjson::Value* params,
                                             std::size_t& offset) const;

  // What the client takes, and how the check finds a source's file, as "initialize" settled.
  bool hierarchicalSymbols = false;  // document symbols nested (DocumentSymbol), else flat
  bool versionedEdits = false;       // a workspace edit as "documentChanges", with versions
  bool prepareRename = false;        // the client asks before it renames
  bool configPathByLookup = true;    // through the collateral lookup, else in the configuration
                                     // directory, beside the top-level file
  // The open document of the file at canonical `path`, or null.
  std::shared_ptr<const Document> documentOfPath(const std::string& path) const;
};

// The description of element `name` inside `parents` (the outermost first) of a file of
// `format`; null where the format knows no such element. The register sets of a source's file
// are described by the register-set format.
const pmc_cfg_api::config::ElementFormat* describeElement(
    const pmc_cfg_api::config::FileFormat& format, const std::vector<std::string>& parents,
    const std::string& name);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_WORKSPACE_H_
