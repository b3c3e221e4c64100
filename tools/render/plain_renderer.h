#ifndef PMC_CFG_API_TOOLS_RENDER_PLAIN_RENDERER_H_
#define PMC_CFG_API_TOOLS_RENDER_PLAIN_RENDERER_H_

#include <memory>

#include "tools/render/check_text.h"
#include "tools/render/display_path.h"
#include "tools/render/renderer.h"

namespace pmc_harness {
// A renderer for people, which the caller owns: lines on stdout that start with a label padded
// to ten columns, so that the values line up, and the log lines on stderr. Every text is printed
// byte for byte as it came, whatever its encoding, but for its control characters, newlines
// included, which are shown as escapes ("\x1b", "\u009b"; see escapeControls), so that no text
// acts on the terminal or starts a line of its own. The text of a message task and what the
// target said of a task are the only texts shown over several lines, one line of the block for
// each of theirs. What each event prints:
//   initResult     "init      true" or "false", for a failure with a reason then
//                  "  reason: REASON; run "pmc-host check" for every problem"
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
//   check          by `format`: plain, "check     ok: N sources, N errors, N warnings"
//                  ("FAILED: ..." with an error), then "  top-level PATH" with the top-level
//                  file's problems below it, then for each source "  source    NAME" and below
//                  it "mode", "file", "registers" (register mode: "SET: REG (FIELD, ...), ...;
//                  SET: ..."), "script" (when one was found) and its problems; a problem as
//                  "FILE:LINE:COL: error: TEXT [RULE]" or "warning", the parts that are unknown
//                  left out, with the file's line and a caret below it (check_text.h); gcc, one
//                  such line per problem unindented, then the summary; sarif, one SARIF log;
//                  github, a workflow command a problem (github_log.h); checkstyle, one
//                  Checkstyle report (checkstyle_log.h)
//   fixed          "FILE:LINE:COL: fixed: "FROM" -> "TO" [RULE]", a line per fix
//   logLine        the line on stderr, escaped but for its final newline; the level is not
//                  shown
//   notification   "notify    TEXT"
//   systemLog      "syslog    [SOURCE] LEVEL: MESSAGE", LEVEL one of debug, info, warning,
//                  error or "level ?"; for a message that is not a JSON object
//                  "syslog    TEXT", the whole text
//
// `listing` shapes the check's output further: with quiet, plain and gcc print only the problems
// (plain with the file's line and caret below each), without the summary and the report per
// source; with statistics, plain and gcc print the problems so too, then a count per rule, a
// line a rule in the order of the codes, "COUNT  RULE  NAME" (the counts right-aligned), then
// the summary unless quiet. The other formats print as they do without them. The gcc, github and
// checkstyle formats print each problem's file as `listing.printedPath` gives it (as the report
// holds it when that is empty); plain and sarif as the report holds it.
struct CheckListing {
  bool quiet = false;
  bool statistics = false;
  PathPrinter printedPath;
};

std::unique_ptr<IRenderer> makePlainRenderer(CheckFormat format = CheckFormat::Plain,
                                             const CheckStyle& style = {},
                                             CheckListing listing = {});
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_PLAIN_RENDERER_H_
