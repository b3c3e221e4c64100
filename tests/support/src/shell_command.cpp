/*
 * Runs a shell command and gathers its output, status and error file. The command has to redirect
 * its standard error into that file itself, as runWithoutLogSwitches arranges; runOnce only reads
 * it.
 */
#include "support/shell_command.h"

#include <fstream>
#include <iterator>

#include "host/process.h"

namespace pmc_test {
namespace {
ShellRun runOnce(const std::string& command, const std::string& errorPath) {
  ShellRun run;
  run.started = qel::runCommand(command, run.out, run.status);
  // Opened after the run; a file that cannot be opened leaves the errors empty.
  std::ifstream errorFile(errorPath, std::ios::binary);
  run.errors.assign(std::istreambuf_iterator<char>(errorFile), std::istreambuf_iterator<char>());
  return run;
}
}  // namespace

ShellRun runShellCommand(const std::string& command, const std::string& errorPath) {
  ShellRun run = runOnce(command, errorPath);
#if defined(_WIN32)
  // No error text at all counts as well, but the second run also needs a failed status and empty
  // output.
  const bool notFound = run.errors.empty() || run.errors.find("recognize") != std::string::npos;
  if (run.started && run.status != 0 && run.out.empty() && notFound) {
    run = runOnce(command, errorPath);
  }
#endif
  return run;
}

ShellRun runWithoutLogSwitches(const std::string& program, const std::string& arguments,
                               const std::string& errorPath) {
#if defined(_WIN32)
  // The quotes keep the blank before && out of the value, so each variable is really removed.
  const std::string environment =
      "set \"TRACE_SRC_CFG_API_DEBUG_PMC=\" && set \"TRACE_SRC_DEBUG_PMC=\" && ";
#else
  const std::string environment = "env -u TRACE_SRC_CFG_API_DEBUG_PMC -u TRACE_SRC_DEBUG_PMC ";
#endif
  return runShellCommand(
      environment + "\"" + program + "\" " + arguments + " 2>\"" + errorPath + "\"", errorPath);
}
}  // namespace pmc_test
