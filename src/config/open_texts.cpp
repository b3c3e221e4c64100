#include "config/open_texts.h"

#include "util/host_path.h"

namespace pmc_cfg_api::config {
namespace {
// The system takes a path up to its first NUL, so "FILE\0.bak" would stand for FILE; no file's
// path holds one.
bool namesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }
}  // namespace

OpenTexts::OpenTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
  byPath.reserve(texts.size());
  for (const auto& [path, text] : texts) {
    if (!namesNoFile(path)) byPath.emplace_back(canonicalPath(path), &text);
  }
}

const std::string* OpenTexts::find(const std::string& path) const {
  if (byPath.empty() || namesNoFile(path)) return nullptr;
  const std::string wanted = canonicalPath(path);
  // From the end: the later of two texts for one file wins.
  for (auto entry = byPath.rbegin(); entry != byPath.rend(); ++entry) {
    if (entry->first == wanted) return entry->second;
  }
  return nullptr;
}
}  // namespace pmc_cfg_api::config
