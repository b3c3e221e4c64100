#ifndef PMC_CFG_API_DEBUG_SWITCH_H_
#define PMC_CFG_API_DEBUG_SWITCH_H_

#include "host/debug_ctl.h"
#include "pmc_cfg_api/export.h"

// The switch of the entry points and the API object's log lines, bound to
// TRACE_SRC_CFG_API_DEBUG_PMC. Shared by every API object in the process.
extern PMC_CFG_API_EXPORT DebugCtl dbgSrcCfg;

#endif  // PMC_CFG_API_DEBUG_SWITCH_H_
