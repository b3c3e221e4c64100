#include "host/native_path.h"

#include <algorithm>

namespace qel {
std::string nativePath(std::string path) {
#if !defined(_WIN32)
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}
}  // namespace qel
