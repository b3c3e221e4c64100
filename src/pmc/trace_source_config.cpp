// The configurations of the PMC trace source and the configurability check.
#include <memory>
#include <string>

#include "host/target_access.h"
#include "host/target_config.h"
#include "host/zephalon_api.h"
#include "pmc/enable_fields.h"
#include "pmc/trace_source.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
namespace {
// The steps of the host's trace sequence that a PMC source answers; every other kind gets an
// empty configuration.
constexpr int stopTraceConfig = 1;  // "Stop Trace Config": PMC tracing off
constexpr int perfConfig = 2;       // "Perf Config": PMC tracing as "enabled" says
}  // namespace

qel::Configuration TraceSource::getConfig(int kind) {
  qel::Configuration configuration;
  if (panelEnabled == 0) {
    configuration.description("PMC is disabled - no configuration");
    return configuration;
  }
  if (!checkConfigurability()) {
    configuration.description("PMC configurability check failed - no configuration");
    return configuration;
  }
  if (kind != stopTraceConfig && kind != perfConfig) return configuration;

  const unsigned int enable = kind == stopTraceConfig ? 0u : static_cast<unsigned int>(enabled);
  configuration = hasScript ? getScriptConfig(enable) : getRegisterConfig(enable);
  if (configuration.getNumCfgTasks() != 0) {
    configuration.description(std::string("PMC configuration (") +
                              (enable != 0 ? "ENABLE" : "DISABLE") + ")");
  }
  return configuration;
}

qel::Configuration TraceSource::getRegisterConfig(unsigned int enable) {
  qel::Configuration configuration;
  qel::Register* cfgRegister = getRegister(pmcCfgEnable.registerName, -1);
  qel::RegSet* cfgSet = getRegSet(pmcCfgEnable.registerName);
  qel::Register* strapRegister = getRegister(softStrapEnable.registerName, -1);
  qel::RegSet* strapSet = getRegSet(softStrapEnable.registerName);
  const std::string value = std::to_string(static_cast<int>(enable));

  const bool writesCfg = cfgRegister != nullptr && cfgSet != nullptr;
  std::string cfgText;
  if (writesCfg) {
    cfgText = "PMC_CFGx.EN_DBG_MSG = " + value;
    cfgSet->clearCmds();
    cfgSet->description(cfgText);
    cfgRegister->setField(pmcCfgEnable.fieldName, enable);
    cfgSet->addWrite(*cfgRegister);
  }
  const bool writesStrap = strapRegister != nullptr && strapSet != nullptr;
  // One set holding both registers is one task with both writes, "PMC_CFG" first.
  const bool oneSet = writesCfg && writesStrap && strapSet == cfgSet;
  if (writesStrap) {
    const std::string strapText = "SOFT_STRAP_x.STH_DBG_MSG_EN = " + value;
    if (oneSet) {
      cfgSet->description(cfgText + "; " + strapText);
    } else {
      strapSet->clearCmds();
      strapSet->description(strapText);
    }
    strapRegister->setField(softStrapEnable.fieldName, enable);
    strapSet->addWrite(*strapRegister);
  }
  // A configuration keeps a copy of each task as it stands, so the sets go in once complete.
  if (writesCfg) configuration.addCfgTask(*cfgSet);
  if (writesStrap && !oneSet) configuration.addCfgTask(*strapSet);
  return configuration;
}

qel::Configuration TraceSource::getScriptConfig(unsigned int enable) {
  qel::Configuration configuration;
  qel::TargetConfig* service = zephalonApi != nullptr ? zephalonApi->targetConfig : nullptr;
  if (service != nullptr && service->getConverter("PythonConverter") != nullptr) {
    configuration.addCfgTask(enable != 0 ? enableScriptTask : disableScriptTask);
    return configuration;
  }
  PMC_ERROR_LINE(*dbgSrc, "pmc_cfg_api::TraceSource::getScriptConfig",
                 "PythonConverter not found - unable to do PMC config via script");
  configuration.description("PythonConverter not found - unable to do PMC config via script");
  return configuration;
}

bool TraceSource::checkConfigurability() {
  qel::TargetConfig* service = zephalonApi != nullptr ? zephalonApi->targetConfig : nullptr;
  const std::shared_ptr<qel::ITargetAccess> access =
      zephalonApi != nullptr ? zephalonApi->target_access() : nullptr;
  if (access && !access->isConnected()) return true;
  if (!settings.checkHaltCap) return true;
  if (access && access->getNumCpus() == 0) {
    configurabilityMsg = haltCapWarning(true);
    return false;
  }
  if (service != nullptr && service->isHaltCapable()) return true;
  configurabilityMsg = haltCapWarning(false);
  return false;
}
}  // namespace pmc_cfg_api
