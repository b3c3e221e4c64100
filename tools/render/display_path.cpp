#include "tools/render/display_path.h"

#include <exception>
#include <filesystem>

#include "util/host_path.h"

namespace pmc_harness {
std::string displayPath(const std::string& path, const std::string& currentFolder) {
  namespace fs = std::filesystem;
  if (path.empty()) return path;
  try {
    const fs::path folder = pmc_cfg_api::pathOfNarrow(currentFolder).lexically_normal();
    if (!folder.is_absolute()) return path;
    const fs::path file = pmc_cfg_api::pathOfNarrow(path);
    const fs::path absolute = (file.is_absolute() ? file : folder / file).lexically_normal();
    const fs::path relative = absolute.lexically_relative(folder);
    // lexically_relative answers empty for another root, and a path up out of the folder starts
    // with "..": neither lies under the folder.
    if (relative.empty() || *relative.begin() == "..") return pmc_cfg_api::narrowOfPath(absolute);
    return pmc_cfg_api::narrowOfPath(relative);
  } catch (const std::exception&) {
    return path;  // a path the system's encoding cannot hold is printed as it came
  }
}
}  // namespace pmc_harness
