#ifndef PMC_CFG_API_TOOLS_HOST_SIM_OPTIONS_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pmc_harness {
// How the simulated target answers the plug-in.
enum class TargetState { Connected, Disconnected, Absent };

// How `check` prints its findings: the report per source, one compiler-style line per problem,
// or one SARIF log.
enum class CheckFormat { Plain, Gcc, Sarif };

// Whether the plain output is coloured: when standard output is a terminal (and NO_COLOR is not
// set), always, or never.
enum class ColorMode { Auto, Always, Never };

// A register's value on the simulated target before the session starts.
struct RegisterStart {
  std::string name;
  std::uint32_t value = 0;
};

// What the command line asks of the harness: how to build the host and what to run.
struct Options {
  // Reads the arguments after the program name: options first, then command words; after the
  // word "check" options may follow, and one FILE, until the next command word. Answers false,
  // with one line of text in `error`, for an unknown option, a missing or malformed value, or
  // commands given both in a script and on the command line; `options` is then partly filled and
  // must not be used.
  static bool parse(int argc, const char* const* argv, Options& options, std::string& error);
  // The text --help prints.
  static std::string usage();

  std::string pluginPath;  // empty: the plug-in beside the harness
  std::string configDir;   // argument 0 of the plug-in; empty selects collateral mode
  std::string topFile = "trace_sources.xml";
  std::optional<std::string> collateralRoot;  // set: install a central collateral manager
  // The host's default collateral location, each component unchanged when not set.
  std::optional<std::string> collateralTarget;
  std::optional<std::string> collateralVariant;
  std::optional<std::string> collateralStepping;
  std::optional<std::string> collateralSeclevel;
  TargetState target = TargetState::Connected;
  std::uint64_t cpus = 1;
  bool haltCapable = true;
  bool withTargetConfig = true;
  bool withPython = true;
  bool withDependency = true;
  std::string dependencyType = "qel::ZephalonApi";
  std::vector<RegisterStart> registers;
  bool json = false;
  CheckFormat checkFormat = CheckFormat::Plain;
  ColorMode color = ColorMode::Auto;
  bool fix = false;  // check: apply the fixes that are sure
  // check FILE: the top-level file given as a path; its folder becomes the collateral root
  // unless --collateral-root or --config-dir says otherwise.
  std::optional<std::string> checkFile;
  std::optional<std::string> scriptPath;  // "-" reads standard input
  bool help = false;
  bool version = false;
  std::vector<std::string> commandWords;  // the positional arguments, in order
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_OPTIONS_H_
