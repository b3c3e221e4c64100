#include "tools/pmc_host/option_table.h"

#include <cstdint>

#include "host/number_text.h"
#include "tools/host_sim/help_entry.h"

namespace pmc_harness {
namespace {
// Applies an option without a value by setting the flag `field` to `state`.
template <auto field, bool state>
bool setFlag(const std::string& /*value*/, Options& options, std::string& /*error*/) {
  options.*field = state;
  return true;
}

// Applies an option by storing its value, as given, in `field`.
template <auto field>
bool setText(const std::string& value, Options& options, std::string& /*error*/) {
  options.*field = value;
  return true;
}

bool setTarget(const std::string& value, Options& options, std::string& error) {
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
  return true;
}

bool setHaltCapable(const std::string& value, Options& options, std::string& error) {
  if (value != "yes" && value != "no") {
    error = "--halt-capable must be yes or no, not '" + value + "'";
    return false;
  }
  options.haltCapable = value == "yes";
  return true;
}

bool setCpus(const std::string& value, Options& options, std::string& error) {
  if (!qel::parseNumber(value, UINT64_MAX, options.cpus, false)) {
    error = "--cpus needs a decimal number, not '" + value + "'";
    return false;
  }
  return true;
}

// Reads NAME=VALUE, VALUE a 32-bit number in decimal or 0x-hex, into `start`; answers false,
// leaving `start` alone, for anything else.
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

bool addRegister(const std::string& value, Options& options, std::string& error) {
  RegisterStart start;
  if (!parseRegisterStart(value, start)) {
    error = "--reg needs NAME=VALUE with a 32-bit decimal or 0x-hex value, not '" + value + "'";
    return false;
  }
  options.registers.push_back(start);
  return true;
}

bool setFormat(const std::string& value, Options& options, std::string& error) {
  if (value == "plain") {
    options.checkFormat = CheckFormat::Plain;
  } else if (value == "gcc") {
    options.checkFormat = CheckFormat::Gcc;
  } else if (value == "sarif") {
    options.checkFormat = CheckFormat::Sarif;
  } else if (value == "json") {
    options.json = true;
  } else {
    error = "--format must be plain, gcc, sarif or json, not '" + value + "'";
    return false;
  }
  return true;
}

bool setColor(const std::string& value, Options& options, std::string& error) {
  if (value == "auto") {
    options.color = ColorMode::Auto;
  } else if (value == "always") {
    options.color = ColorMode::Always;
  } else if (value == "never") {
    options.color = ColorMode::Never;
  } else {
    error = "--color must be always, never or auto, not '" + value + "'";
    return false;
  }
  return true;
}

constexpr OptionSpec optionTable[] = {
    {"--plugin", nullptr, "PATH", "the plug-in library (default: beside the harness)",
     setText<&Options::pluginPath>},
    {"--config-dir", nullptr, "DIR",
     "configuration directory, relative to the harness directory's parent;\n"
     "empty (the default) selects collateral mode",
     setText<&Options::configDir>},
    {"--top", nullptr, "NAME", "top-level file (default: trace_sources.xml)",
     setText<&Options::topFile>},
    {"--collateral-root", nullptr, "DIR", "install a central collateral manager rooted at DIR",
     setText<&Options::collateralRoot>},
    {"--collateral-target", nullptr, "T",
     "the host's default collateral target, also that of --collateral-root's\n"
     "manager (the plug-in's own fallback always looks in target \"test\")",
     setText<&Options::collateralTarget>},
    {"--collateral-variant", nullptr, "V", "the host's default collateral variant",
     setText<&Options::collateralVariant>},
    {"--collateral-stepping", nullptr, "S", "the host's default collateral stepping",
     setText<&Options::collateralStepping>},
    {"--collateral-seclevel", nullptr, "L", "the host's default collateral security level",
     setText<&Options::collateralSeclevel>},
    {"--target", nullptr, "STATE", "connected (default), disconnected or absent", setTarget},
    {"--cpus", nullptr, "N", "number of CPUs the target reports (default: 1)", setCpus},
    {"--halt-capable", nullptr, "yes|no", "whether the target can halt (default: yes)",
     setHaltCapable},
    {"--no-target-config", nullptr, nullptr, "give the plug-in no target configuration service",
     setFlag<&Options::withTargetConfig, false>},
    {"--no-python", nullptr, nullptr, "register no PythonConverter",
     setFlag<&Options::withPython, false>},
    {"--no-dependency", nullptr, nullptr, "do not hand the host API object to the plug-in",
     setFlag<&Options::withDependency, false>},
    {"--dependency-type", nullptr, "TEXT",
     "the dependency type named to the plug-in (default: qel::ZephalonApi)",
     setText<&Options::dependencyType>},
    {"--reg", nullptr, "NAME=VALUE",
     "start value of a target register (decimal or 0x-hex); repeatable", addRegister},
    {"--json", nullptr, nullptr, "print one JSON object a line", setFlag<&Options::json, true>},
    {"--format", nullptr, "FORMAT",
     "how check prints its findings: plain (default), gcc (FILE:LINE:COL:\n"
     "lines), sarif (one SARIF 2.1.0 log) or json (as --json)",
     setFormat},
    {"--color", nullptr, "WHEN",
     "colour the plain output: auto (default: when standard output is a\n"
     "terminal and NO_COLOR is not set), always or never",
     setColor},
    {"--fix", nullptr, nullptr, "check: rewrite, in place, the names with exactly one suggestion",
     setFlag<&Options::fix, true>},
    {"--script", nullptr, "FILE|-", "read commands from FILE, or from standard input for \"-\"",
     setText<&Options::scriptPath>},
    {"--version", nullptr, nullptr,
     "print the harness's version and that of the plug-in it loads (--plugin)",
     setFlag<&Options::version, true>},
    {"--help", "-h", nullptr, "print this text", setFlag<&Options::help, true>},
};
}  // namespace

const OptionSpec* OptionTable::find(std::string_view spelling) {
  for (const OptionSpec& option : optionTable) {
    if (spelling == option.name || (option.alias != nullptr && spelling == option.alias)) {
      return &option;
    }
  }
  return nullptr;
}

std::string OptionTable::help() { return helpEntries(optionTable); }
}  // namespace pmc_harness
