#include "tools/host_sim/session_options.h"

#include <filesystem>
#include <system_error>

namespace pmc_harness {
void useTopLevelPath(SessionOptions& options, const std::string& path) {
  if (options.collateralRoot || !options.configDir.empty()) {
    options.topFile = path;
    return;
  }
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(path, error);
  options.topFile = file.filename().string();
  options.collateralRoot = file.parent_path().string();
}
}  // namespace pmc_harness
