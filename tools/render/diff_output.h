#ifndef PMC_CFG_API_TOOLS_RENDER_DIFF_OUTPUT_H_
#define PMC_CFG_API_TOOLS_RENDER_DIFF_OUTPUT_H_

#include <string>
#include <vector>

#include "tools/host_sim/step_diff.h"

namespace pmc_harness {
// `diff`, plain: a line per change, "SOURCE: KIND, COMBINATION: TEXT" ("pmc: Perf, enabled:
// PMC_CFG.EN_DBG_MSG 1 → 0"), "SOURCE: TEXT" for a source added or removed, then
// "N change(s)", or "no change in what the steps write". Control characters are escaped.
std::string diffText(const std::vector<StepChange>& changes);
// `diff --format=json`: one JSON object {"changes": [{"source", "kind" (absent for a whole
// source), "title", "enabled", "panelEnabled", "text", "file", "line", "column"}], "same"}.
std::string diffJson(const std::vector<StepChange>& changes);
// `diff --format=gcc`: a line per change at the new tree's element that causes it,
// "FILE:LINE:COL: note: SOURCE: KIND, COMBINATION: TEXT [diff]" (without ":LINE:COL" when the
// element was not found).
std::string diffGcc(const std::vector<StepChange>& changes);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_DIFF_OUTPUT_H_
