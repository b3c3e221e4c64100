#include "tools/host_sim/options.h"

#include "tools/host_sim/command.h"
#include "tools/pmc_host/option_table.h"

namespace pmc_harness {
bool Options::parse(int argc, const char* const* argv, Options& options, std::string& error) {
  // Options come first: from the first command word on, every argument is taken verbatim, so
  // that "config -1" or a request text that starts with '-' reach the commands unchanged.
  // After "check" as the first command, its options and FILE, as a linter takes them, until the
  // next command word.
  bool inCommands = false;
  bool afterCheck = false;
  for (int index = 0; index < argc; ++index) {
    const std::string argument = argv[index] != nullptr ? argv[index] : "";
    const bool optionLike = argument.size() >= 2 && argument[0] == '-';
    if (afterCheck && Command::isWord(argument)) afterCheck = false;
    if (afterCheck && !optionLike) {
      if (options.checkFile) {
        error = "check takes one top-level file; unexpected '" + argument + "'";
        return false;
      }
      options.checkFile = argument;
      continue;
    }
    if ((inCommands && !afterCheck) || !optionLike) {
      afterCheck = !inCommands && argument == "check";
      inCommands = true;
      options.commandWords.push_back(argument);
      continue;
    }
    // Both "--option VALUE" and "--option=VALUE" give a value.
    std::string spelling = argument;
    std::optional<std::string> inlineValue;
    const std::size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      spelling = argument.substr(0, equals);
      inlineValue = argument.substr(equals + 1);
    }
    const OptionSpec* option = OptionTable::find(spelling);
    if (option == nullptr) {
      error = "unknown option '" + spelling + "' (see --help)";
      return false;
    }
    std::string value;
    if (option->argumentName == nullptr) {
      if (inlineValue) {
        error = "option " + spelling + " takes no value";
        return false;
      }
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (index + 1 < argc && argv[index + 1] != nullptr) {
      value = argv[++index];
    } else {
      error = "option " + spelling + " needs a value";
      return false;
    }
    if (!option->apply(value, options, error)) return false;
  }
  if (options.scriptPath && !options.commandWords.empty()) {
    error = "commands come from the script given with --script; unexpected '" +
            options.commandWords.front() + "'";
    return false;
  }
  return true;
}

std::string Options::usage() {
  return R"(Usage: pmc-host [options] [command [argument]]...
       pmc-host [options] --script FILE|-
       pmc-host [options] check [--format=FORMAT] [--color=WHEN] [--fix] [FILE]

Loads the PMC trace source configuration plug-in, gives it a simulated host and target, and runs
one session of commands. Without commands it runs "init" and then "sequence".

Options:
)" + OptionTable::help() +
         R"(
Commands (in a script: one a line, the rest of the line is the argument; blank lines and lines
starting with '#' are skipped):
)" + Command::help() +
         R"(
Exit status: 0 when every command ran, 1 when a check found an error (or could not check),
2 for a usage error or a plug-in that cannot be loaded.
)";
}
}  // namespace pmc_harness
