#include "config/similar_files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "config/suggestion.h"
#include "util/host_path.h"

namespace pmc_cfg_api::config {
namespace {
constexpr std::size_t entriesLookedAt = 4096;

bool isSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::vector<std::string> similarFiles(const std::string& folder, const std::string& written) {
  std::size_t cut = written.size();
  while (cut > 0 && !isSeparator(written[cut - 1])) --cut;
  const std::string writtenFolder = written.substr(0, cut);
  const std::string fileName = written.substr(cut);
  if (fileName.empty()) return {};
  std::string searched = folder;
  if (!searched.empty() && !isSeparator(searched.back())) searched += '/';
  for (char c : writtenFolder) searched += c == '\\' ? '/' : c;

  std::vector<std::string> names;
  std::error_code error;
  // A name that the narrow text cannot hold (on Windows) is left out; an error ends the looking,
  // not the check.
  try {
    std::filesystem::directory_iterator entry(pathOfNarrow(searched.empty() ? "." : searched),
                                              error);
    for (std::size_t seen = 0;
         !error && entry != std::filesystem::directory_iterator() && seen < entriesLookedAt;
         entry.increment(error), ++seen) {
      if (entry->is_directory(error)) continue;
      std::string name;
      if (narrowPath(entry->path().filename(), name)) names.push_back(name);
    }
  } catch (const std::system_error&) {
  }
  std::sort(names.begin(), names.end());  // the order of the folder's listing is the system's
  std::vector<std::string_view> candidates(names.begin(), names.end());
  std::vector<std::string> closest = closestNames(fileName, candidates);
  for (std::string& name : closest) name = writtenFolder + name;
  return closest;
}
}  // namespace pmc_cfg_api::config
