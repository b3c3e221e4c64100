#include "tools/render/display_path.h"

#include <exception>
#include <filesystem>

namespace pmc_harness {
std::string displayPath(const std::string& path, const std::string& currentFolder) {
  namespace fs = std::filesystem;
  if (path.empty()) return path;
  try {
    const fs::path folder = fs::path(currentFolder).lexically_normal();
    if (!folder.is_absolute()) return path;
    const fs::path file = fs::path(path);
    const fs::path absolute = (file.is_absolute() ? file : folder / file).lexically_normal();
    const fs::path relative = absolute.lexically_relative(folder);
    // lexically_relative answers empty for another root, and a path up out of the folder starts
    // with "..": neither lies under the folder.
    if (relative.empty() || *relative.begin() == "..") return absolute.string();
    return relative.string();
  } catch (const std::exception&) {
    return path;  // a path the system's encoding cannot hold is printed as it came
  }
}
}  // namespace pmc_harness
