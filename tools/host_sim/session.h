#ifndef PMC_CFG_API_TOOLS_HOST_SIM_SESSION_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_SESSION_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/collateral_manager.h"
#include "host/target_access.h"
#include "host/target_config.h"
#include "host/zephalon_api.h"
#include "tools/check/check_report.h"
#include "tools/check/policy.h"
#include "tools/host_sim/command.h"
#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session_events.h"
#include "tools/host_sim/session_options.h"
#include "tools/host_sim/session_output.h"

namespace pmc_harness {
// One session of the host with one plug-in object: the host API object, the simulated target
// behind it, and the sinks through which the plug-in reports. One session at a time per process,
// since the sinks are process-wide.
class Session {
 public:
  // Builds the simulated host from `options` (its default collateral location among it) and
  // installs the log sink and the system-log route, which report to `events`, so that the
  // plug-in's reports during creation are seen too. `options` and `events` are borrowed and must
  // outlive the session; the entry points must stay loaded as long.
  Session(const SessionOptions& options, const EntryPoints& entryPoints, ISessionEvents& events);
  // Deletes the plug-in object, then removes every sink and the central collateral manager, and
  // gives the host its default collateral location back.
  ~Session();
  Session(const Session&) = delete;  // it owns the plug-in object
  Session& operator=(const Session&) = delete;

  // Creates the plug-in object with {configDir, top}, hands it the host API object (unless the
  // options say not to) and installs the notification sink. Answers false, with one line of text
  // in `error`, when the plug-in created no object.
  bool start(std::string& error);
  // Runs one command and hands its result to `output`; needs a successful `start`. A failed
  // "init" is given with the first error that a check of the same files finds.
  void run(const Command& command, ISessionOutput& output);
  // Checks the plug-in's files with `texts` (pairs of a path and a text) read in place of the
  // files they name; a report that says the check cannot run when the plug-in has no such
  // entry point.
  CheckReport checkTexts(const std::vector<std::pair<std::string, std::string>>& texts);
  // Reads the file at `path` as `text` in place of its bytes in every check of the session (a
  // "check" and the reason of a failed "init"), through checkTexts; the other files from disk.
  void checkWithText(std::string path, std::string text) {
    checkedTexts = {{std::move(path), std::move(text)}};
  }
  // Takes the project file's levels, the command line's options and the baseline into every
  // "check" of the session: its fixes, what it reports and whether it fails.
  void usePolicy(CheckPolicy checkPolicy) { policy = std::move(checkPolicy); }
  // Whether a "check" of this session failed: it found an error (or a finding at the policy's
  // fail-on level), or could not check.
  bool checkFoundError() const { return checkFailed; }

 private:
  // Hands every task of the configuration of `kind` to the target, depth-first through nested
  // configurations, and hands the outcome to `output`.
  void apply(int kind, ISessionOutput& output);
  void applyTasks(const qel::Configuration& configuration, std::vector<TaskOutcome>& outcomes);
  // Checks the plug-in's files, with what the host reports meanwhile and, for a file the
  // collateral lookup did not find, the paths it examined.
  CheckReport runCheck();
  // The paths that the plug-in's collateral lookup of `name` examines.
  std::vector<std::string> candidatePaths(const std::string& name) const;
  // The folders of the configuration tree, which check --fix rewrites files in.
  std::vector<std::string> fixRoots(const CheckReport& report) const;

  const SessionOptions& options;
  EntryPoints entryPoints;
  ISessionEvents& events;
  qel::TargetConfig targetConfig;
  qel::ZephalonApi zephalonApi;
  pmc_cfg_api::TraceSourceConfigApi* api = nullptr;  // owned; freed by deleteSourceConfigApi
  std::shared_ptr<const QEL::SHARED::CollateralManager> collateralManager;  // the central one
  QEL::SHARED::CollateralBaseLocation previousDefaults;
  bool muteLog = false;  // drops the log lines of a check made to explain a failed "init"
  bool checkFailed = false;
  std::vector<std::pair<std::string, std::string>> checkedTexts;  // see checkWithText
  CheckPolicy policy;                                             // see usePolicy
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_SESSION_H_
