#ifndef QEL_STANDIN_NATIVE_PATH_H_
#define QEL_STANDIN_NATIVE_PATH_H_

#include <string>

#include "host/host_export.h"

namespace qel {
// Stand-in only. The host accepts Windows-style paths everywhere: on POSIX every '\' is taken as a
// separator and turned into '/'; on Windows the path is answered unchanged.
QEL_STANDIN_EXPORT std::string nativePath(std::string path);
}  // namespace qel

#endif  // QEL_STANDIN_NATIVE_PATH_H_
