#ifndef PMC_CFG_API_SRC_PMC_SOURCE_RULES_H_
#define PMC_CFG_API_SRC_PMC_SOURCE_RULES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The decisions that the PMC source takes on what its file says, shared by its initialisation,
// which stops at the first that fails, and by the check of the files, which reports them all.
// Each decision that initialisation writes a line for gives that line and the check's text
// together.
namespace pmc_cfg_api {
// The three attributes of a "script" element, as read (a missing one is empty).
struct ScriptAttributes {
  std::string name;
  std::string enableFunction;
  std::string disableFunction;
};

// Whether the element can be used: all three attributes non-empty.
bool isComplete(const ScriptAttributes& script);
// Why an incomplete element is skipped, naming the attributes it lacks.
std::string skippedScriptText(const ScriptAttributes& script);

// What the collateral lookup found for a script, and the parts the generated script names.
struct LocatedScript {
  std::string path;           // empty: not found
  std::string directory;      // the path's parent, cut from it
  std::string module;         // the stem of its file name, cut from it
  std::string moduleText;     // the module as Python names it
  std::string directoryText;  // the directory as Python names it
};

enum class ScriptFault { notFound, moduleName, functionName, directory };

// One decision against a script: initialisation's error line (without its tag) and the check's
// text, which says which attribute it concerns.
struct ScriptProblem {
  ScriptFault fault;
  const char* attribute;
  std::string logLine;
  std::string text;
};

// Looks the script up and splits its path; a script that is not there is the problem answered.
std::optional<ScriptProblem> locateScript(const ScriptAttributes& script, LocatedScript& located);

// The module and function names, and the directory, that the generated script cannot take as
// they are, in the order initialisation decides on them; `onlyFirst` stops at the first. The
// names become code in the script, so each must be one identifier and nothing more. Python reads
// each name as NFKC makes it, and looks in the script's folder after every other, so a name that
// NFKC changes, or that names a module found before that folder, runs other code than the
// script's. `located` null (the script was not found) leaves the module and directory unasked.
std::vector<ScriptProblem> scriptNameProblems(const ScriptAttributes& script,
                                              LocatedScript* located, bool onlyFirst);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_PMC_SOURCE_RULES_H_
