#ifndef PMC_CFG_API_SRC_CONFIG_CHECK_H_
#define PMC_CFG_API_SRC_CONFIG_CHECK_H_

#include <string>
#include <utility>
#include <vector>

#include "report/check_report.h"

namespace pmc_cfg_api::config {
// The files an API object initialises from.
struct CheckedFiles {
  std::string topName;    // the top-level file as the host named it
  std::string topPath;    // where initialisation opens it ('\' separates); empty: not found
  bool byLookup = false;  // collateral mode: the sources' files are found by the lookup
  std::string configDir;  // directory mode: the configuration directory ('\' separates)
  bool hostApi = false;   // whether a host API object is there to initialise the sources with
  // Texts read in place of files (pairs of a path and its text), or null: every file from disk.
  const std::vector<std::pair<std::string, std::string>>* texts = nullptr;
};

// Reads the top-level file and the file of every source it lists, each file once, as
// initialisation would find them, builds nothing, and answers every problem found: each with
// its file, line and column, the one name it most likely meant where there is one, and for each
// source the error at which its initialisation stops. Sources are read past one that fails.
CheckFindings checkFiles(const CheckedFiles& files);

bool hasErrors(const CheckFindings& findings);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_CHECK_H_
