#ifndef PMC_CFG_API_TESTS_SUPPORT_SCOPED_COLLATERAL_ROOT_H_
#define PMC_CFG_API_TESTS_SUPPORT_SCOPED_COLLATERAL_ROOT_H_

#include <filesystem>

#include "host/collateral_manager.h"

namespace pmc_test {
// The host's central collateral manager, rooted at `root` with `location` as its default
// location, for the life of the object; afterwards there is none.
class ScopedCollateralRoot {
 public:
  explicit ScopedCollateralRoot(const std::filesystem::path& root,
                                const QEL::SHARED::CollateralBaseLocation& location = {});
  ~ScopedCollateralRoot();
  ScopedCollateralRoot(const ScopedCollateralRoot&) = delete;
  ScopedCollateralRoot& operator=(const ScopedCollateralRoot&) = delete;
};
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_SCOPED_COLLATERAL_ROOT_H_
