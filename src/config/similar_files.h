#ifndef PMC_CFG_API_SRC_CONFIG_SIMILAR_FILES_H_
#define PMC_CFG_API_SRC_CONFIG_SIMILAR_FILES_H_

#include <string>
#include <vector>

namespace pmc_cfg_api::config {
// The names that `written`, a file name that was not found, most likely misspells: the files of
// its folder (`written`'s own folder below `folder`, native separators) whose names are closest
// by the suggestion rule, each written as `written` writes its folder. Folders that cannot be
// read suggest nothing; a folder of very many entries is looked at for its first few thousand.
std::vector<std::string> similarFiles(const std::string& folder, const std::string& written);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_SIMILAR_FILES_H_
