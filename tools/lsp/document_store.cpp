#include "tools/lsp/document_store.h"

#include <utility>

namespace pmc_harness::lsp {
bool DocumentStore::open(Document document) {
  auto opened = std::make_shared<const Document>(std::move(document));
  MutexLock lock(mutex);
  documents[opened->uri] = std::move(opened);
  return true;
}

bool DocumentStore::change(const std::string& uri, std::string text,
                           std::optional<std::int64_t> version) {
  MutexLock lock(mutex);
  const auto open = documents.find(uri);
  if (open == documents.end()) return false;
  open->second =
      std::make_shared<const Document>(Document{uri, open->second->path, std::move(text), version});
  return true;
}

bool DocumentStore::save(const std::string& uri) const {
  MutexLock lock(mutex);
  return documents.count(uri) != 0;
}

bool DocumentStore::close(const std::string& uri) {
  MutexLock lock(mutex);
  if (documents.erase(uri) == 0) return false;
  closed.insert(uri);
  return true;
}

std::shared_ptr<const Document> DocumentStore::find(const std::string& uri) const {
  MutexLock lock(mutex);
  const auto open = documents.find(uri);
  return open == documents.end() ? nullptr : open->second;
}

DocumentStore::Snapshot DocumentStore::takeSnapshot() {
  Snapshot snapshot;
  MutexLock lock(mutex);
  for (const auto& [uri, document] : documents) snapshot.open.push_back(document);
  snapshot.closed.swap(closed);
  return snapshot;
}

std::vector<std::shared_ptr<const Document>> DocumentStore::openDocuments() const {
  std::vector<std::shared_ptr<const Document>> open;
  MutexLock lock(mutex);
  for (const auto& [uri, document] : documents) open.push_back(document);
  return open;
}
}  // namespace pmc_harness::lsp
