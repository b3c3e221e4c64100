#ifndef PMC_CFG_API_TOOLS_RENDER_SHOW_HTML_H_
#define PMC_CFG_API_TOOLS_RENDER_SHOW_HTML_H_

#include <string>

#include "tools/host_sim/step_writes.h"

namespace pmc_harness {
// `show --format=html`: one self-contained HTML5 page (its style inline, no script, nothing
// fetched), a section per source and within it a part per step, each task of the step with, for
// a register write, an inline SVG bit-field picture: 32 cells from bit 31 to 0 holding the bits
// after the write, the changed bits filled (class "changed"), each field's span and name below
// (class "field"). A script task shows its function and script. The page prints as it shows.
std::string showHtml(const TreeWrites& writes);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_SHOW_HTML_H_
