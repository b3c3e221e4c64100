#include "util/host_path.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace pmc_cfg_api {
std::string toHostSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string toNativeSeparators(std::string path) {
#if !defined(_WIN32)
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}
std::string canonicalPath(const std::string& path) {
  try {
    std::error_code error;
    const std::filesystem::path made = std::filesystem::weakly_canonical(path, error);
    return error ? path : made.string();
  } catch (const std::exception&) {
    return path;
  }
}
}  // namespace pmc_cfg_api
