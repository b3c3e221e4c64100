#include "host/native_path.h"

#include <algorithm>

namespace qel {
// Windows takes both separators, so only POSIX needs each '\' turned into '/'. The host library
// depends on nothing outside itself, so it keeps this rule of its own.
std::string nativePath(std::string path) {
#if !defined(_WIN32)
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}
}  // namespace qel
