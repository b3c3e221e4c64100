#ifndef PMC_CFG_API_TOOLS_LSP_DOCUMENT_STORE_H_
#define PMC_CFG_API_TOOLS_LSP_DOCUMENT_STORE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pmc_cfg_api/thread_annotations.h"
#include "tools/lsp/mutex.h"

namespace pmc_harness::lsp {
// One document the editor holds open.
struct Document {
  std::string uri;   // as the client wrote it, so that its diagnostics come back under it
  std::string path;  // canonical
  std::string text;
  std::optional<std::int64_t> version = std::nullopt;  // as the client numbered this text
};

// The documents the editor holds open, by URI: changed by the thread that reads the client's
// messages and read by the checking thread. A document, once handed out, never changes: a new
// text is a new document.
class DocumentStore {
 public:
  // What the next check reads: the documents open now, and the URIs closed since the last
  // snapshot, whose diagnostics are to be cleared.
  struct Snapshot {
    std::vector<std::shared_ptr<const Document>> open;
    std::set<std::string> closed;
  };

  // Each answers whether the documents changed (so that a check is due). Opening an open URI
  // replaces its document; changing, saving or closing one that is not open changes nothing.
  bool open(Document document);
  bool change(const std::string& uri, std::string text,
              std::optional<std::int64_t> version = std::nullopt);
  bool save(const std::string& uri) const;
  bool close(const std::string& uri);

  // The open document of `uri`, or null.
  std::shared_ptr<const Document> find(const std::string& uri) const;
  // The open documents, and the URIs closed since the last call, which it forgets.
  Snapshot takeSnapshot();
  // The documents open now, by URI; forgets nothing.
  std::vector<std::shared_ptr<const Document>> openDocuments() const;

 private:
  mutable Mutex mutex;  // guards the fields below
  std::map<std::string, std::shared_ptr<const Document>> documents PMC_CFG_API_GUARDED_BY(mutex);
  std::set<std::string> closed PMC_CFG_API_GUARDED_BY(mutex);  // since the last snapshot
};
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_DOCUMENT_STORE_H_
