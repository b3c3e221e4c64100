#include "tools/host_sim/session_options.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "util/host_path.h"

namespace pmc_harness {
void useTopLevelPath(SessionOptions& options, const std::string& path) {
  options.topFile = path;
  if (options.collateralRoot || !options.configDir.empty()) return;
  // Narrow paths are in the ANSI code page on Windows, which path::string() need not write.
  try {
    std::error_code error;
    const std::filesystem::path file =
        std::filesystem::absolute(pmc_cfg_api::pathOfNarrow(path), error);
    std::string name;
    std::string folder;
    if (error || !pmc_cfg_api::narrowPath(file.filename(), name) ||
        !pmc_cfg_api::narrowPath(file.parent_path(), folder)) {
      return;
    }
    options.topFile = name;
    options.collateralRoot = folder;
  } catch (const std::exception&) {
    // A path that does not convert stays as it was given, found as --top finds its file.
  }
}
}  // namespace pmc_harness
