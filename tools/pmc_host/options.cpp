#include "tools/pmc_host/options.h"

#include <cstdint>
#include <string_view>

#include "host/number_text.h"

namespace pmc_harness {
namespace {
bool parseRegisterStart(const std::string& text, RegisterStart& start) {
  const std::size_t equals = text.find('=');
  if (equals == 0 || equals == std::string::npos) return false;
  std::uint64_t value = 0;
  if (!qel::parseNumber(std::string_view(text).substr(equals + 1), 0xFFFFFFFFu, value)) {
    return false;
  }
  start.name = text.substr(0, equals);
  start.value = static_cast<std::uint32_t>(value);
  return true;
}
}  // namespace

bool Options::parse(int argc, const char* const* argv, Options& options, std::string& error) {
  // Options come first: from the first command word on, every argument is taken verbatim, so
  // that "config -1" or a request text that starts with '-' reach the commands unchanged.
  bool inCommands = false;
  for (int index = 0; index < argc; ++index) {
    const std::string argument = argv[index] != nullptr ? argv[index] : "";
    if (inCommands || argument.size() < 2 || argument[0] != '-') {
      inCommands = true;
      options.commandWords.push_back(argument);
      continue;
    }
    // Both "--option VALUE" and "--option=VALUE" give a value.
    std::string option = argument;
    std::optional<std::string> inlineValue;
    const std::size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      option = argument.substr(0, equals);
      inlineValue = argument.substr(equals + 1);
    }
    std::string value;
    auto takeValue = [&]() {
      if (inlineValue) {
        value = *inlineValue;
        return true;
      }
      if (index + 1 >= argc || argv[index + 1] == nullptr) {
        error = "option " + option + " needs a value";
        return false;
      }
      value = argv[++index];
      return true;
    };
    auto noValue = [&]() {
      if (!inlineValue) return true;
      error = "option " + option + " takes no value";
      return false;
    };

    if (option == "--help" || option == "-h") {
      if (!noValue()) return false;
      options.help = true;
    } else if (option == "--json") {
      if (!noValue()) return false;
      options.json = true;
    } else if (option == "--no-target-config") {
      if (!noValue()) return false;
      options.withTargetConfig = false;
    } else if (option == "--no-python") {
      if (!noValue()) return false;
      options.withPython = false;
    } else if (option == "--no-dependency") {
      if (!noValue()) return false;
      options.withDependency = false;
    } else if (option == "--plugin") {
      if (!takeValue()) return false;
      options.pluginPath = value;
    } else if (option == "--config-dir") {
      if (!takeValue()) return false;
      options.configDir = value;
    } else if (option == "--top") {
      if (!takeValue()) return false;
      options.topFile = value;
    } else if (option == "--collateral-root") {
      if (!takeValue()) return false;
      options.collateralRoot = value;
    } else if (option == "--dependency-type") {
      if (!takeValue()) return false;
      options.dependencyType = value;
    } else if (option == "--script") {
      if (!takeValue()) return false;
      options.scriptPath = value;
    } else if (option == "--target") {
      if (!takeValue()) return false;
      if (value == "connected") {
        options.target = TargetState::Connected;
      } else if (value == "disconnected") {
        options.target = TargetState::Disconnected;
      } else if (value == "absent") {
        options.target = TargetState::Absent;
      } else {
        error = "--target must be connected, disconnected or absent, not '" + value + "'";
        return false;
      }
    } else if (option == "--halt-capable") {
      if (!takeValue()) return false;
      if (value != "yes" && value != "no") {
        error = "--halt-capable must be yes or no, not '" + value + "'";
        return false;
      }
      options.haltCapable = value == "yes";
    } else if (option == "--cpus") {
      if (!takeValue()) return false;
      if (!qel::parseNumber(value, UINT64_MAX, options.cpus, false)) {
        error = "--cpus needs a decimal number, not '" + value + "'";
        return false;
      }
    } else if (option == "--reg") {
      if (!takeValue()) return false;
      RegisterStart start;
      if (!parseRegisterStart(value, start)) {
        error = "--reg needs NAME=VALUE with a 32-bit decimal or 0x-hex value, not '" + value + "'";
        return false;
      }
      options.registers.push_back(start);
    } else {
      error = "unknown option '" + option + "' (see --help)";
      return false;
    }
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

Loads the PMC trace source configuration plug-in, gives it a simulated host and target, and runs
one session of commands. Without commands it runs "init" and then "sequence".

Options:
  --plugin PATH            the plug-in library (default: beside the harness)
  --config-dir DIR         configuration directory, relative to the harness directory's parent;
                           empty (the default) selects collateral mode
  --top NAME               top-level file (default: trace_sources.xml)
  --collateral-root DIR    install a central collateral manager rooted at DIR
  --target STATE           connected (default), disconnected or absent
  --cpus N                 number of CPUs the target reports (default: 1)
  --halt-capable yes|no    whether the target can halt (default: yes)
  --no-target-config       give the plug-in no target configuration service
  --no-python              register no PythonConverter
  --no-dependency          do not hand the host API object to the plug-in
  --dependency-type TEXT   the dependency type named to the plug-in (default: qel::ZephalonApi)
  --reg NAME=VALUE         start value of a target register (decimal or 0x-hex); repeatable
  --json                   print one JSON object a line
  --script FILE|-          read commands from FILE, or from standard input for "-"
  --help                   print this text

Commands (in a script: one a line, the rest of the line is the argument; blank lines and lines
starting with '#' are skipped):
  init                     initialise the plug-in
  name                     ask for the plug-in's name
  request JSON             send a request and print the answer
  config KIND              print the configuration of KIND
  apply KIND               apply the configuration of KIND to the simulated target
  sequence                 apply kinds 0 (Start Trace), 2 (Perf) and 1 (Stop Trace), in order
  save                     print the plug-in's saved state
  restore TEXT             restore the plug-in's state from TEXT
  registers                print the simulated target's registers

Exit status: 0 when every command ran, 2 for a usage error or a plug-in that cannot be loaded.
)";
}
}  // namespace pmc_harness
