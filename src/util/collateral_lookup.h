#ifndef PMC_CFG_API_SRC_UTIL_COLLATERAL_LOOKUP_H_
#define PMC_CFG_API_SRC_UTIL_COLLATERAL_LOOKUP_H_

#include <string>

namespace pmc_cfg_api {
// Finds a support file by name through the host's central collateral manager or, when the host
// installed none, below <executable directory>/../targets for target "test". Answers the first
// item's path, or the empty text when nothing matched.
std::string locateCollateralFile(const std::string& fileName);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_COLLATERAL_LOOKUP_H_
