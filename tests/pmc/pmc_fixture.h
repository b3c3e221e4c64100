#ifndef PMC_CFG_API_TESTS_PMC_PMC_FIXTURE_H_
#define PMC_CFG_API_TESTS_PMC_PMC_FIXTURE_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/collateral_manager.h"
#include "host/configuration.h"
#include "host/target_config.h"

namespace pmc_test {
// The host's central collateral manager, rooted at `root`, for the life of the object.
class ScopedCollateralRoot {
 public:
  explicit ScopedCollateralRoot(const std::filesystem::path& root,
                                const QEL::SHARED::CollateralBaseLocation& location = {}) {
    QEL::SHARED::CentralCollateralManager::setInstance(
        std::make_shared<QEL::SHARED::CollateralManager>(root.string(), false, location));
  }
  ~ScopedCollateralRoot() { QEL::SHARED::CentralCollateralManager::setInstance(nullptr); }
  ScopedCollateralRoot(const ScopedCollateralRoot&) = delete;
  ScopedCollateralRoot& operator=(const ScopedCollateralRoot&) = delete;
};

// A converter that is only there to be found; it runs nothing.
class IdleConverter : public qel::CfgConverter {
 public:
  bool convert(qel::CfgTask&, std::string*) override { return true; }
};

inline void addIdlePythonConverter(qel::TargetConfig& target) {
  target.addConverter("PythonConverter", std::make_unique<IdleConverter>());
}

// The descriptions of a configuration's tasks, in order.
inline std::vector<std::string> taskDescriptions(const qel::Configuration& configuration) {
  std::vector<std::string> descriptions;
  for (qel::CfgTask* task : configuration.cfg_tasks()) descriptions.push_back(task->description());
  return descriptions;
}

// The script task of a configuration that holds exactly one, or null.
inline qel::CfgMsg* onlyScriptTask(const qel::Configuration& configuration) {
  if (configuration.getNumCfgTasks() != 1) return nullptr;
  return dynamic_cast<qel::CfgMsg*>(configuration.cfg_tasks().front());
}

// A register-mode file: "PMC_CFG" (written whole, bits 0 and 2 set in the file) in one set,
// the RMW register "PMC_SOFT_STRAP" in another, then `extra` elements.
inline std::string registerModeXml(const std::string& extra = "", const std::string& name = "pmc") {
  return "<trace_source name=\"" + name + R"(">
  <register_set name="PMC_MMIO">
    <register name="PMC_CFG" offset="0x18" value="0x5"><field name="EN_DBG_MSG" lsb="20"/></register>
  </register_set>
  <register_set name="PMC_STRAPS">
    <register name="PMC_SOFT_STRAP" offset="0x40" rmw_mask="0x2"><field name="STH_DBG_MSG_EN" lsb="1"/></register>
  </register_set>
)" + extra +
         "\n</trace_source>";
}
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_PMC_PMC_FIXTURE_H_
