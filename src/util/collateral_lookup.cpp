#include "util/collateral_lookup.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "host/collateral_manager.h"
#include "util/executable_directory.h"

namespace pmc_cfg_api {
std::string locateCollateralFile(const std::string& fileName) {
  using QEL::SHARED::CollateralBaseLocation;
  using QEL::SHARED::CollateralItem;
  using QEL::SHARED::CollateralManager;

  std::vector<CollateralItem> items;
  const std::shared_ptr<const CollateralManager> central =
      QEL::SHARED::CentralCollateralManager::getInstance();
  if (central) {
    central->getItemsWithDefaults(items, fileName, true, false, 0, false);
    return items.empty() ? std::string() : items.front().path;
  }

  std::string root = getExecutableDirectory() + "/../targets";
  std::replace(root.begin(), root.end(), '/', '\\');
  const CollateralBaseLocation defaults{
      CollateralBaseLocation::_default_target, CollateralBaseLocation::_default_variant,
      CollateralBaseLocation::_default_stepping, CollateralBaseLocation::_default_seclevel};
  const CollateralManager manager(root, false, defaults);
  const CollateralBaseLocation query{"test", CollateralBaseLocation::_default_variant,
                                     CollateralBaseLocation::_default_stepping,
                                     CollateralBaseLocation::_default_seclevel};
  manager.getItemsWithDefaults(query, items, fileName, true, false, 0, false);
  return items.empty() ? std::string() : items.front().path;
}
}  // namespace pmc_cfg_api
