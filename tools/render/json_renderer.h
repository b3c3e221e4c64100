#ifndef PMC_CFG_API_TOOLS_RENDER_JSON_RENDERER_H_
#define PMC_CFG_API_TOOLS_RENDER_JSON_RENDERER_H_

#include <memory>

#include "tools/render/renderer.h"

namespace pmc_harness {
// A renderer for programs, which the caller owns: one compact JSON object a line on stdout, log
// lines included. A line that answers a command names it in "cmd"; one that the plug-in caused
// on its own names it in "event". Every line is valid UTF-8, whatever bytes the plug-in or the
// user handed over: each ill-formed part of a text, as repairUtf8 finds it, becomes U+FFFD.
// The lines, their members in this order:
//   initResult     {"cmd":"init","result":BOOL}, with "reason":TEXT after "result" when a
//                  failed initialisation has one
//   apiName        {"cmd":"name","name":TEXT}
//   response       {"cmd":"request","answer":TEXT,"status":INT}
//   configuration  {"cmd":"config","kind":INT,"configuration":C}, where C is
//                  {"label":TEXT,"description":TEXT,"tasks":[T,...],"configurations":[C,...]}
//                  and a task T is one of
//                  {"type":"register_set","name":TEXT,"description":TEXT,"commands":[
//                    {"op":"write"|"read","register":TEXT,"value":UINT},...]}
//                    ("op" alone for a command that points at no register),
//                  {"type":"message","description":TEXT,"attrs":{KEY:TEXT,...},"message":TEXT},
//                  {"type":TYPE NAME,"description":TEXT} for any other task,
//                  {"type":"none"} for a null task
//   applied        {"cmd":"apply","kind":INT,
//                   "tasks":[{"description":TEXT,"ok":BOOL,"message":TEXT},...],
//                   "registers":{NAME:UINT,...}}
//   savedState     {"cmd":"save","state":TEXT}
//   restoreResult  {"cmd":"restore","result":BOOL}
//   registers      {"cmd":"registers","registers":{NAME:UINT,...}}, names in byte order
//   check          {"cmd":"check","ok":BOOL,"errors":N,"warnings":N,"sources":[S,...],
//                   "problems":[P,...],"file":PATH|null}, where "problems" are those of the
//                  top-level file (or of no file); a source S and a problem P are written
//                  by the check report's codec (report/check_report.h), as the plug-in's
//                  report has them: S is {"name":TEXT,"file":PATH|null,
//                   "mode":"register"|"script"|null,"registers":[{"set":TEXT,"name":TEXT,
//                   "fields":[TEXT,...]},...],"script":PATH|null,"problems":[P,...]}
//                  and P is {"level":"error"|"warning","file":PATH|null,"line":N|null,
//                   "column":N|null,"text":TEXT,"rule":CODE|null}, followed by
//                  "lookup":TEXT for a name the collateral lookup did not find,
//                  "suggestion":TEXT,"replaces":TEXT for a likely meant name, and
//                  "stops":true for the error at which initialisation stops
//   fixed          {"cmd":"fixed","file":PATH,"line":N|null,"column":N|null,"from":TEXT,
//                   "to":TEXT,"rule":CODE|null} a fix, {"cmd":"fixed","error":TEXT} a failure
//   logLine        {"event":"log","level":INT,"text":TEXT}, the text with its newline
//   notification   {"event":"notification","text":TEXT}
//   systemLog      {"event":"system_log","source":TEXT,"level":INT,"message":TEXT}, or for a
//                  message that is not a JSON object {"event":"system_log","text":TEXT}, the
//                  text as it came
std::unique_ptr<IRenderer> makeJsonRenderer();
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_JSON_RENDERER_H_
