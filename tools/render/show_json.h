#ifndef PMC_CFG_API_TOOLS_RENDER_SHOW_JSON_H_
#define PMC_CFG_API_TOOLS_RENDER_SHOW_JSON_H_

#include <string>

#include "tools/host_sim/step_writes.h"

namespace pmc_harness {
// `show --format=json`: one JSON object, {"top", "sources": [{"name", "file"}], "steps":
// [{"source", "kind", "title", "enabled", "panelEnabled", "description", "tasks": [{"type"
// ("register-set", "script", "message" or "other"), "name", "description", "valid", "writes":
// [{"register", "offset", "value", "before", "mask", "after", "changed", "fields": [{"name", "lsb",
// "width", "value", "before", "changed"}]}], "script", "function"}]}]}, numbers as numbers, a line
// at the end.
std::string showJson(const TreeWrites& writes);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_SHOW_JSON_H_
