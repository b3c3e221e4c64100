#include "util/host_path.h"

#include <algorithm>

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
}  // namespace pmc_cfg_api
