#ifndef PMC_HOST_NATIVE_PATH_H_
#define PMC_HOST_NATIVE_PATH_H_

#include <string>

#include "host/host_export.h"

namespace qel {
// The host accepts Windows-style paths everywhere: on POSIX every '\' is taken as a separator
// and turned into '/'; on Windows the path is answered unchanged.
PMC_HOST_EXPORT std::string nativePath(std::string path);
}  // namespace qel

#endif  // PMC_HOST_NATIVE_PATH_H_
