#include "config/open_texts.h"

#include <string_view>

#include "util/host_path.h"

namespace pmc_cfg_api::config {
namespace {
#if defined(_WIN32)
constexpr bool matchByName = false;
#else
constexpr bool matchByName = true;
#endif

// The system takes a path up to its first NUL, so "FILE\0.bak" would stand for FILE; no file's
// path holds one.
bool namesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

// The last component of `path`; empty when it ends with a separator.
std::string_view fileNameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of(matchByName ? "/" : "/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}
}  // namespace

OpenTexts::OpenTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
  byPath.reserve(texts.size());
  for (const auto& [path, text] : texts) {
    if (namesNoFile(path)) continue;
    byPath.emplace_back(canonicalPath(path), &text);
    fileNames.emplace(fileNameOf(byPath.back().first));
  }
}

const std::string* OpenTexts::find(const std::string& path) const {
  if (byPath.empty() || namesNoFile(path)) return nullptr;
  if (matchByName) {
    // "." and ".." and a trailing separator name a folder whose canonical name is another.
    const std::string_view name = fileNameOf(path);
    if (!name.empty() && name != "." && name != ".." && fileNames.count(name) == 0) return nullptr;
  }
  const std::string wanted = canonicalPath(path);
  // From the end: the later of two texts for one file wins.
  for (auto entry = byPath.rbegin(); entry != byPath.rend(); ++entry) {
    if (entry->first == wanted) return entry->second;
  }
  return nullptr;
}
}  // namespace pmc_cfg_api::config
