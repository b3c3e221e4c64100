#ifndef PMC_CFG_API_SRC_UTIL_FILE_TEXT_H_
#define PMC_CFG_API_SRC_UTIL_FILE_TEXT_H_

#include <string>

namespace pmc_cfg_api {
// What reading a file found.
enum class FileRead { read, missing, directory, notRegular, failed };

// Reads the whole regular file at `path` (native separators) into `text`, with one open and one
// pass: the checks are made on the open descriptor, so a file swapped for another in the
// meantime cannot slip in, and the open does not block, not even for a pipe without a writer;
// nothing but a regular file is read. `reason` receives the system's text when the answer is
// `failed`. Throws nothing but std::bad_alloc.
FileRead readFileText(const std::string& path, std::string& text, std::string& reason);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_FILE_TEXT_H_
