#ifndef PMC_CFG_API_SRC_PMC_ENABLE_FIELDS_H_
#define PMC_CFG_API_SRC_PMC_ENABLE_FIELDS_H_

namespace pmc_cfg_api {
// A register field that a PMC configuration in register mode writes, by register.
struct EnableField {
  const char* registerName;
  const char* fieldName;
};

// The debug-message enable fields, in the order a configuration writes them.
constexpr EnableField pmcCfgEnable{"PMC_CFG", "EN_DBG_MSG"};
constexpr EnableField softStrapEnable{"PMC_SOFT_STRAP", "STH_DBG_MSG_EN"};
constexpr EnableField enableFields[] = {pmcCfgEnable, softStrapEnable};
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_PMC_ENABLE_FIELDS_H_
