/*
 * Installs a process-wide collateral manager on construction and sets null on destruction; one
 * that was installed before is not put back.
 */
#include "support/scoped_collateral_root.h"

#include <memory>

namespace pmc_test {
ScopedCollateralRoot::ScopedCollateralRoot(const std::filesystem::path& root,
                                           const QEL::SHARED::CollateralBaseLocation& location) {
  QEL::SHARED::CentralCollateralManager::setInstance(
      std::make_shared<QEL::SHARED::CollateralManager>(root.string(), false, location));
}

ScopedCollateralRoot::~ScopedCollateralRoot() {
  QEL::SHARED::CentralCollateralManager::setInstance(nullptr);
}
}  // namespace pmc_test
