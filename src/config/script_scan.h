#ifndef PMC_CFG_API_SRC_CONFIG_SCRIPT_SCAN_H_
#define PMC_CFG_API_SRC_CONFIG_SCRIPT_SCAN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/file_diagnostics.h"
#include "config/source_file.h"

namespace pmc_cfg_api::config {
// A function that a script defines at its top level ("def NAME(" at the start of a line).
struct ScriptFunction {
  std::string name;
  std::size_t line = 0;
  std::vector<std::string> required;  // the parameters without a default, but * and ** ones
};

// A name that a top-level import or assignment makes, which the scan does not follow.
struct ScriptName {
  std::string name;
  std::size_t line = 0;
};

// What the check reads of a script's text, without running it: Python's syntax only as far as
// the top-level def lines and their parameter lists, past strings, comments and brackets.
struct ScriptScan {
  bool utf8 = true;                       // the text is UTF-8, or declares another coding
  std::size_t badLine = 0;                // the line of its first byte that is not UTF-8
  std::vector<ScriptFunction> functions;  // in the text's order
  std::vector<ScriptName> made;           // the names top-level imports and assignments make
  std::size_t anyNameLine = 0;  // the first top-level line that may make any name (a block, an
                                // import of "*"); 0 for none
};

ScriptScan scanScript(std::string_view text);

// Reads the script at `path` (or `inPlace`, when not null, the text an editor holds for it),
// which the element `script` names and the source uses, and reports
// an enable_func or disable_func that it does not define at its top level (a note where an
// import, an assignment or a block may make it), a function that takes required arguments, and a
// text that Python cannot read as UTF-8.
void checkScriptText(const std::string& path, const std::string* inPlace, const ScriptEntry& script,
                     FileDiagnostics& diagnostics);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_SCRIPT_SCAN_H_
