#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_DIAGNOSTICS_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_DIAGNOSTICS_H_

#include <rapidjson/document.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pmc_cfg_api/thread_annotations.h"
#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/mutex.h"
#include "tools/lsp/protocol.h"
#include "tools/lsp/transport.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The diagnostics of every file the checks reach, open or not, and of every open document, as
// the client was last told them: what the checking thread records and the reading thread answers
// the client's pulls from.
class DiagnosticsBook {
 public:
  // The diagnostics of one file: its URI (the open document's, else that of its canonical path),
  // its diagnostics as one JSON array, and the result id the pull model knows them by.
  struct FileDiagnostics {
    std::string uri;
    std::string items;
    std::string resultId;
  };

  // Records what `checked` found in the files it reached and in the open documents of `texts`
  // (each problem placed as the open document's text, else the file's text on disk, places it),
  // and answers the files whose diagnostics changed: those of a file that is gone, or that
  // has none any more, as an empty array. A document just opened is answered, with no
  // diagnostics too, though they were sent while it was closed: a client may keep those of a
  // file it shows only (eglot's Flymake does).
  std::vector<FileDiagnostics> record(const Workspace& workspace, const CheckedTexts& checked,
                                      const DocumentStore::Snapshot& texts);
  // The diagnostics of `uri`: none, of result id "0", for a file the checks do not reach.
  FileDiagnostics find(const std::string& uri) const;
  // Every file with diagnostics, and every open document, by URI.
  std::vector<FileDiagnostics> all() const;

 private:
  mutable Mutex mutex;  // guards the fields below
  std::map<std::string, FileDiagnostics> byUri PMC_CFG_API_GUARDED_BY(mutex);
  unsigned long long lastResult PMC_CFG_API_GUARDED_BY(mutex) = 0;
  std::set<std::string> openBefore PMC_CFG_API_GUARDED_BY(mutex);  // open at the last record
};

// Publishes `changed` (textDocument/publishDiagnostics), one notification a file.
void publishDiagnostics(FrameWriter& output,
                        const std::vector<DiagnosticsBook::FileDiagnostics>& changed);

// textDocument/diagnostic: a full report of the document's diagnostics, or "unchanged" when
// the client's previousResultId is theirs, once the documents as they are now are checked.
void answerDocumentDiagnostics(const Workspace& workspace, const rapidjson::Value* params,
                               JsonWriter& result);
// workspace/diagnostic: a report of every file with diagnostics and every open document (and
// an empty one of each file of the client's previousResultIds that has none any more).
void answerWorkspaceDiagnostics(const Workspace& workspace, const rapidjson::Value* params,
                                JsonWriter& result);

// The URI of checks.md beside the harness, which the diagnostics link their rules to: in the
// build tree's source, or where the install puts the docs. Empty when there is none.
std::string findRulePage();
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_DIAGNOSTICS_H_
