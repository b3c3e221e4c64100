#include "config/open_texts.h"

#include <filesystem>
#include <system_error>

namespace pmc_cfg_api::config {
namespace {
// `path` made canonical as far as it exists; as given when even that fails, or when the result
// cannot be written back as narrow text (on Windows).
std::string canonical(const std::string& path) {
  try {
    std::error_code error;
    const std::filesystem::path made = std::filesystem::weakly_canonical(path, error);
    return error ? path : made.string();
  } catch (const std::system_error&) {
    return path;
  }
}
}  // namespace

OpenTexts::OpenTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
  byPath.reserve(texts.size());
  for (const auto& [path, text] : texts) byPath.emplace_back(canonical(path), &text);
}

const std::string* OpenTexts::find(const std::string& path) const {
  if (byPath.empty()) return nullptr;
  const std::string wanted = canonical(path);
  // From the end: the later of two texts for one file wins.
  for (auto entry = byPath.rbegin(); entry != byPath.rend(); ++entry) {
    if (entry->first == wanted) return entry->second;
  }
  return nullptr;
}
}  // namespace pmc_cfg_api::config
