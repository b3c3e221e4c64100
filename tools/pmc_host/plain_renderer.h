#ifndef PMC_CFG_API_TOOLS_PMC_HOST_PLAIN_RENDERER_H_
#define PMC_CFG_API_TOOLS_PMC_HOST_PLAIN_RENDERER_H_

#include <memory>

#include "tools/pmc_host/i_renderer.h"

namespace pmc_harness {
// A renderer for people, which the caller owns: lines on stdout that start with a label padded
// to ten columns, so that the values line up, and the log lines on stderr. Every text is printed
// byte for byte as it came, whatever its encoding. What each event prints:
//   initResult     "init      true" or "false"
//   apiName        "name      NAME"
//   response       "request   status STATUS: ANSWER"
//   configuration  "config KIND (TITLE)", the title for a step of the trace sequence only, then
//                  the tree, each level two blanks deeper: "configuration "LABEL": DESCRIPTION"
//                  (either part left out when empty) with its tasks and nested configurations,
//                  or "(empty)"; a task as "register set NAME: DESCRIPTION [KEY=VALUE]..." with
//                  its commands below it, "message NAME: ..." with its text below it after "| ",
//                  "task TYPE NAME: ..." or "task (none)"
//   applied        "apply KIND (TITLE): N of M task(s) applied", then for each task "ok" or
//                  "FAILED" with its description and its message below, then the registers
//   savedState     "save      STATE"
//   restoreResult  "restore   true" or "false"
//   registers      "registers", then "NAME  0xHEX  (DECIMAL)" a register, names padded alike
//   logLine        the line on stderr, unchanged; the level is not shown
//   notification   "notify    TEXT"
//   systemLog      "syslog    [SOURCE] LEVEL: MESSAGE", LEVEL one of debug, info, warning,
//                  error or "level ?"; for a message that is not a JSON object
//                  "syslog    TEXT", the text as it came
std::unique_ptr<IRenderer> makePlainRenderer();
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_PMC_HOST_PLAIN_RENDERER_H_
