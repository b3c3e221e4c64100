#include "pmc/source_rules.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "pmc/python_text.h"
#include "util/collateral_lookup.h"
#include "util/host_path.h"

namespace pmc_cfg_api {
namespace {
// Splits `path` by the standard path rules ('\' and '/' both separate on Windows, a drive prefix
// stays with the directory) into its parent directory and the stem of its file name, both cut
// from `path` itself so that every byte stays as it was. The path library on Windows decodes
// narrow text and does not always encode it back to the same bytes (mingw's gives UTF-8), so it
// only sees a copy in which every non-ASCII byte is an 'x': the same shape, one character for one.
void splitScriptPath(const std::string& path, std::string& directory, std::string& stem) {
  std::string shape = path;
  for (char& c : shape) {
    if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
  }
  const std::filesystem::path parts(shape);
  const std::size_t directoryLength = parts.parent_path().string().size();
  const std::size_t fileNameLength = parts.filename().string().size();
  const std::size_t stemLength = parts.stem().string().size();
  directory = path.substr(0, directoryLength);
  stem = path.substr(path.size() - fileNameLength, stemLength);
}

// The module's problem, if any: not text Python can name, no identifier, or a module that
// Python finds before the script's folder.
std::optional<ScriptProblem> moduleProblem(const ScriptAttributes& script, LocatedScript& located) {
  const std::string& name = script.name;
  if (!pythonPathText(located.module, located.moduleText) ||
      !isPythonIdentifier(located.moduleText)) {
    return ScriptProblem{ScriptFault::moduleName, "name",
                         "Script name is not an importable Python module: " + name,
                         "script \"" + name + "\" is not an importable Python module: \"" +
                             located.module + "\" is not a Python identifier"};
  }
  const std::string importProblem = pythonImportProblem(located.moduleText);
  if (importProblem.empty()) return std::nullopt;
  return ScriptProblem{
      ScriptFault::moduleName, "name",
      "Script name is not an importable Python module: " + name + ": " + importProblem,
      "script \"" + name + "\" is not an importable Python module: " + importProblem};
}

std::optional<ScriptProblem> functionProblem(const char* attribute, const std::string& function) {
  if (!isPythonIdentifier(function)) {
    return ScriptProblem{
        ScriptFault::functionName, attribute,
        "Script function is not a Python identifier: " + function,
        std::string(attribute) + " \"" + function + "\" is not a Python identifier"};
  }
  const std::string readingProblem = pythonReadingProblem(function);
  if (readingProblem.empty()) return std::nullopt;
  return ScriptProblem{
      ScriptFault::functionName, attribute,
      "Script function is not the name Python calls: " + function + ": " + readingProblem,
      std::string(attribute) + " \"" + function +
          "\" is not the name Python calls: " + readingProblem};
}
}  // namespace

bool isComplete(const ScriptAttributes& script) {
  return !script.name.empty() && !script.enableFunction.empty() && !script.disableFunction.empty();
}

std::string skippedScriptText(const ScriptAttributes& script) {
  std::string missing;
  const std::pair<const char*, const std::string*> attributes[] = {
      {"name", &script.name},
      {"enable_func", &script.enableFunction},
      {"disable_func", &script.disableFunction}};
  for (const auto& [attribute, value] : attributes) {
    if (!value->empty()) continue;
    missing += (missing.empty() ? "\"" : ", \"") + std::string(attribute) + "\"";
  }
  return "script element is skipped: it needs a non-empty " + missing;
}

std::optional<ScriptProblem> locateScript(const ScriptAttributes& script, LocatedScript& located) {
  located.path = locateCollateralFile(script.name);
  std::error_code error;
  // A path that cannot be examined counts as absent, like one that does not exist.
  const bool exists =
      !located.path.empty() && std::filesystem::exists(pathOfNarrow(located.path), error) && !error;
  if (!exists) {
    located.path.clear();
    return ScriptProblem{ScriptFault::notFound, "name", "Script does not exist: " + script.name,
                         "script \"" + script.name + "\" not found"};
  }
  splitScriptPath(located.path, located.directory, located.module);
  return std::nullopt;
}

std::vector<ScriptProblem> scriptNameProblems(const ScriptAttributes& script,
                                              LocatedScript* located, bool onlyFirst) {
  std::vector<ScriptProblem> problems;
  const auto add = [&](std::optional<ScriptProblem> problem) {
    if (problem && !(onlyFirst && !problems.empty())) problems.push_back(std::move(*problem));
  };
  if (located != nullptr) add(moduleProblem(script, *located));
  add(functionProblem("enable_func", script.enableFunction));
  add(functionProblem("disable_func", script.disableFunction));
  if (located != nullptr && !(onlyFirst && !problems.empty()) &&
      !pythonPathText(located->directory, located->directoryText)) {
    problems.push_back(
        ScriptProblem{ScriptFault::directory, "name",
                      "Script directory is not text of the ANSI code page: " + located->directory,
                      "the directory of script \"" + script.name + "\", " + located->directory +
                          ", is not text of the ANSI code page"});
  }
  return problems;
}
}  // namespace pmc_cfg_api
