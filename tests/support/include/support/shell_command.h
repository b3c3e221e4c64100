#ifndef PMC_CFG_API_TESTS_SUPPORT_SHELL_COMMAND_H_
#define PMC_CFG_API_TESTS_SUPPORT_SHELL_COMMAND_H_

#include <string>

namespace pmc_test {
// What a command run through the shell printed, and how it ended.
struct ShellRun {
  bool started = false;  // false: the shell could not be started at all
  int status = -1;
  std::string out;     // standard output, as printed
  std::string errors;  // what it wrote into its error file
};

// Runs `command` through the shell (qel::runCommand), whose standard error it redirects into
// `errorPath`, and answers what it printed there and on standard output. Under Wine the shell now
// and then fails to find a program that it found for the command before ("Can't recognize ...
// as an internal or external command"); a run that printed nothing at all and failed never
// reached the program, so on Windows it is made once more.
ShellRun runShellCommand(const std::string& command, const std::string& errorPath);

// Runs `program` with `arguments` (quoted for the shell already) through runShellCommand, with
// the plug-in's log switches (TRACE_SRC_CFG_API_DEBUG_PMC, TRACE_SRC_DEBUG_PMC) unset, so that
// its standard output holds what the program prints and nothing the plug-in logs.
ShellRun runWithoutLogSwitches(const std::string& program, const std::string& arguments,
                               const std::string& errorPath);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_SHELL_COMMAND_H_
