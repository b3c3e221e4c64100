#ifndef PMC_CFG_API_SRC_UTIL_EXECUTABLE_DIRECTORY_H_
#define PMC_CFG_API_SRC_UTIL_EXECUTABLE_DIRECTORY_H_

#include <string>

namespace pmc_cfg_api {
// The directory of the host process's executable (not of this library), ending with its
// separator: on Windows drive and directory, such as "C:\tools\bin\". Empty when it cannot be
// determined, or on Windows when the path does not fit the system's 260-character limit.
std::string getExecutableDirectory();
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_EXECUTABLE_DIRECTORY_H_
