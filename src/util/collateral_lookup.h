#ifndef PMC_CFG_API_SRC_UTIL_COLLATERAL_LOOKUP_H_
#define PMC_CFG_API_SRC_UTIL_COLLATERAL_LOOKUP_H_

#include <string>

#include "host/collateral_manager.h"

namespace pmc_cfg_api {
// Finds a support file by name through the host's central collateral manager or, when the host
// installed none, below <executable directory>/../targets for target "test". Answers the first
// item's path, or the empty text when nothing matched.
std::string locateCollateralFile(const std::string& fileName);

// Where the lookup looks when the host installed no central manager: a private manager on
// `root` (<executable directory>/../targets, every '/' turned into '\') with the host's defaults
// as its default location, asked at `query`: target "test" and the host's other defaults.
struct FallbackCollateral {
  std::string root;
  QEL::SHARED::CollateralBaseLocation defaults;
  QEL::SHARED::CollateralBaseLocation query;
};
FallbackCollateral getFallbackCollateral();
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_COLLATERAL_LOOKUP_H_
