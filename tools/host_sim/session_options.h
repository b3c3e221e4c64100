#ifndef PMC_CFG_API_TOOLS_HOST_SIM_SESSION_OPTIONS_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_SESSION_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pmc_harness {
// How the simulated target answers the plug-in.
enum class TargetState { Connected, Disconnected, Absent };

// A register's value on the simulated target before the session starts.
struct RegisterStart {
  std::string name;
  std::uint32_t value = 0;
};

// How a session builds the simulated host and target, and where the plug-in finds its files.
struct SessionOptions {
  std::string configDir;  // argument 0 of the plug-in; empty selects collateral mode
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
  bool fix = false;          // check: apply the fixes that are sure
  bool diff = false;         // check: show the fixes as a unified diff, write nothing
  bool unsafeFixes = false;  // check: --fix and --diff also make the fixes marked unsafe
  bool fixOutside = false;   // check: --fix also rewrites files outside the configuration tree
};

// Makes the file at `path` the top-level file, as "check FILE" and the language server name it:
// its folder becomes the collateral root and its name the top-level file, unless `options` name
// a collateral root or a configuration directory, which then find `path` as they find --top.
// A path that cannot be made absolute is taken as --top is.
void useTopLevelPath(SessionOptions& options, const std::string& path);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_SESSION_OPTIONS_H_
