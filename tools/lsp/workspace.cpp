#include "tools/lsp/workspace.h"

#include <utility>

#include "tools/lsp/document_store.h"
#include "tools/lsp/protocol.h"

namespace pmc_harness::lsp {
namespace config = pmc_cfg_api::config;

const config::FileFormat& Workspace::formatOf(const Document& document) const {
  return document.path == topFile ? config::sourceListFormat() : config::sourceFileFormat();
}

std::shared_ptr<const Document> Workspace::documentAt(const rapidjson::Value* params,
                                                      std::size_t& offset) const {
  std::shared_ptr<const Document> document = documents->find(documentUri(params));
  if (document != nullptr) offset = offsetOfPlace(document->text, positionOf(params), encoding);
  return document;
}

std::shared_ptr<const Document> Workspace::documentOfPath(const std::string& path) const {
  for (std::shared_ptr<const Document>& document : documents->openDocuments()) {
    if (document->path == path) return std::move(document);
  }
  return nullptr;
}

const config::ElementFormat* describeElement(const config::FileFormat& format,
                                             const std::vector<std::string>& parents,
                                             const std::string& name) {
  const config::FileFormat* current = &format;
  const config::ElementFormat* element = nullptr;
  for (std::size_t depth = 0; depth <= parents.size(); ++depth) {
    const std::string& step = depth < parents.size() ? parents[depth] : name;
    if (element == nullptr) {
      // The top-level file's root may have any name.
      if (current != &config::sourceListFormat() && step != current->root().name) return nullptr;
      element = &current->root();
      continue;
    }
    if (!element->hasChild(step)) return nullptr;
    if (current == &config::sourceFileFormat() && step == "register_set")
      current = &config::registerSetFormat();
    element = current->element(step);
    if (element == nullptr) return nullptr;
  }
  return element;
}
}  // namespace pmc_harness::lsp
