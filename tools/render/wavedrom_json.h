#ifndef PMC_CFG_API_TOOLS_RENDER_WAVEDROM_JSON_H_
#define PMC_CFG_API_TOOLS_RENDER_WAVEDROM_JSON_H_

#include <string>

#include "tools/host_sim/step_writes.h"

namespace pmc_harness {
// `show --format=wavedrom`: one JSON array with an object per register write, {"source", "kind",
// "enabled", "panelEnabled", "register", "reg": [...], "config": {"bits": 32}}, which WaveDrom
// draws as a `reg` diagram as it stands. "reg" lists the register's bits from bit 0 up: a field as
// {"name", "bits", "attr"} (attr the value written, "0 → 1" where the step changes it), the bits
// no field covers as {"bits": N}.
std::string wavedromJson(const TreeWrites& writes);
// The WaveDrom `reg` object of one write alone: {"reg": [...], "config": {"bits": 32}}.
std::string wavedromRegister(const RegisterWrite& write);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_WAVEDROM_JSON_H_
