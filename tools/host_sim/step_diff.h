#ifndef PMC_CFG_API_TOOLS_HOST_SIM_STEP_DIFF_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_STEP_DIFF_H_

#include <cstddef>
#include <string>
#include <vector>

#include "tools/host_sim/step_writes.h"

namespace pmc_harness {
// One difference between what two trees write: of a source as a whole (added or removed), or of
// one step of it.
struct StepChange {
  std::string source;
  bool wholeSource = false;  // the source was added or removed; the step members do not apply
  int kind = 0;
  bool enabled = false;
  bool panelEnabled = false;
  std::string text;  // "PMC_CFG.EN_DBG_MSG 1 → 0", "field PMC_CFG.EN_DBG_MSG moved ..."
  // The element of the new tree that causes it: its file, and its line and column from 1 (0 when
  // the element was not found: then the file's start).
  std::string file;
  std::size_t line = 0;
  std::size_t column = 0;
};

// The differences between what the steps of `before` and `after` write, in the order of the new
// tree's sources (the removed ones first): sources added or removed; for each step that both have,
// tasks added or removed, register writes added or removed, offsets, fields added, removed or
// moved, fields whose written value changes, a register value no field explains, and a script
// task's function or script. A script is compared without the lines that add the folder it was
// found in to Python's path, since two trees lie in two folders. Descriptions are not compared.
std::vector<StepChange> diffStepWrites(const TreeWrites& before, const TreeWrites& after);

// "enabled+panelEnabled", "enabled", "panelEnabled" or "neither".
std::string combinationName(bool enabled, bool panelEnabled);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_STEP_DIFF_H_
