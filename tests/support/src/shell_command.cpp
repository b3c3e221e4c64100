#include "support/shell_command.h"

#include <fstream>
#include <iterator>

#include "host/process.h"

namespace pmc_test {
namespace {
ShellRun runOnce(const std::string& command, const std::string& errorPath) {
  ShellRun run;
  run.started = qel::runCommand(command, run.out, run.status);
  std::ifstream errorFile(errorPath, std::ios::binary);
  run.errors.assign(std::istreambuf_iterator<char>(errorFile), std::istreambuf_iterator<char>());
  return run;
}
}  // namespace

ShellRun runShellCommand(const std::string& command, const std::string& errorPath) {
  ShellRun run = runOnce(command, errorPath);
#if defined(_WIN32)
  const bool notFound = run.errors.empty() || run.errors.find("recognize") != std::string::npos;
  if (run.started && run.status != 0 && run.out.empty() && notFound) {
    run = runOnce(command, errorPath);
  }
#endif
  return run;
}
}  // namespace pmc_test
