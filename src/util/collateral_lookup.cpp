/*
 * Resolves a support file's name to a path by asking a collateral manager for matching items and
 * taking the first. The host's central manager is asked when there is one; otherwise a temporary
 * manager is built from what getFallbackCollateral returns.
 */
#include "util/collateral_lookup.h"

#include <memory>
#include <vector>

#include "host/collateral_manager.h"
#include "util/executable_directory.h"
#include "util/host_path.h"

namespace pmc_cfg_api {
std::string locateCollateralFile(const std::string& fileName) {
  using QEL::SHARED::CollateralBaseLocation;
  using QEL::SHARED::CollateralItem;
  using QEL::SHARED::CollateralManager;

  std::vector<CollateralItem> items;
  // Holding the shared pointer keeps the manager alive until the query is done.
  const std::shared_ptr<const CollateralManager> central =
      QEL::SHARED::CentralCollateralManager::getInstance();
  // An installed manager has the last word: when it finds nothing the answer is empty, and the
  // fallback is not tried.
  if (central) {
    central->getItemsWithDefaults(items, fileName, true, false, 0, false);
    return items.empty() ? std::string() : items.front().path;
  }

  const FallbackCollateral fallback = getFallbackCollateral();
  const CollateralManager manager(fallback.root, false, fallback.defaults);
  manager.getItemsWithDefaults(fallback.query, items, fileName, true, false, 0, false);
  return items.empty() ? std::string() : items.front().path;
}

// With the executable in "C:\tools\bin\" the root becomes "C:\tools\bin\\..\targets"; the doubled
// separator comes from the directory's own ending.
FallbackCollateral getFallbackCollateral() {
  using QEL::SHARED::CollateralBaseLocation;
  FallbackCollateral fallback;
  // The executable's directory is asked anew, as the host may have moved since construction.
  fallback.root = toHostSeparators(getExecutableDirectory() + "/../targets");
  fallback.defaults = CollateralBaseLocation{
      CollateralBaseLocation::_default_target, CollateralBaseLocation::_default_variant,
      CollateralBaseLocation::_default_stepping, CollateralBaseLocation::_default_seclevel};
  fallback.query = CollateralBaseLocation{"test", CollateralBaseLocation::_default_variant,
                                          CollateralBaseLocation::_default_stepping,
                                          CollateralBaseLocation::_default_seclevel};
  return fallback;
}
}  // namespace pmc_cfg_api
