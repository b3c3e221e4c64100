#ifndef PMC_CFG_API_TOOLS_CHECK_POLICY_H_
#define PMC_CFG_API_TOOLS_CHECK_POLICY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/rules.h"
#include "tools/check/baseline.h"
#include "tools/check/check_report.h"
#include "tools/check/project_file.h"

namespace pmc_harness {
// What the command line says of the check's rules, over what the project file says.
struct PolicyOptions {
  std::optional<std::string> configFile;         // --config FILE: this project file, not one found
  bool noConfig = false;                         // --no-config: no project file at all
  std::vector<std::string> select;               // --select: the codes of the only rules reported
  std::vector<std::string> ignore;               // --ignore: the codes of rules not reported
  std::optional<pmc_cfg_api::RuleLevel> failOn;  // --fail-on
  bool noInlineSuppressions = false;             // --no-inline-suppressions
  std::optional<std::string> baseline;           // --baseline FILE
  std::optional<std::string> writeBaseline;      // --write-baseline FILE
};

// The size and time of a file that a policy was read from, to tell when it changed.
struct FileStamp {
  std::string path;  // absolute; empty for none
  bool exists = false;
  std::uintmax_t size = 0;
  long long time = 0;  // its modification time, in the file system's ticks
};

// Everything that decides what a check reports and when it fails, besides the plug-in's
// findings: the project file, the command line's options and the baseline. A policy loaded
// without a project file or options leaves every finding as it is and fails on errors only.
struct CheckPolicy {
  PolicyOptions options;
  std::optional<ProjectFile> project;  // the project file used, if any
  std::string projectFolder;           // its folder, absolute
  pmc_cfg_api::RuleLevel failOn = pmc_cfg_api::RuleLevel::error;
  bool inlineSuppressions = true;
  std::optional<Baseline> baseline;  // the baseline read, if one was named
  std::string baselinePath;          // absolute: read, or to write (--write-baseline)
  std::string baselineFolder;        // its folder, absolute
  // What loading found: a project file or baseline that cannot be read, and their problems
  // (PMC003, PMC004), reported with every check.
  std::vector<CheckProblem> problems;
  FileStamp projectStamp;
  FileStamp baselineStamp;
};

// The project file (pmc-check.toml) in `folder` or the nearest folder above it that holds one,
// absolute; empty when there is none.
std::string findProjectFile(const std::string& folder);

// Loads the policy of a check of the tree whose top-level file lies in `topFolder`: the project
// file that --config names, else the one found from `topFolder` (none with --no-config), the
// command line's options over it, and the baseline of --baseline or of the project file. Paths
// of `options` are taken from the current folder, those of the project file from its own. What
// cannot be read is among `problems`; throws nothing but std::bad_alloc.
CheckPolicy loadCheckPolicy(const std::string& topFolder, const PolicyOptions& options);

// Whether loading again from `topFolder` would give `policy`: the same project file is found,
// and it and the baseline keep their size and modification time. A language server asks this
// before each check and loads again when it answers false.
bool checkPolicyIsCurrent(const CheckPolicy& policy, const std::string& topFolder);

// The top-level file that the project file found from `folder` (or named by --config) names in
// its "top", absolute; empty when there is none or --no-config is given.
std::string projectTopFile(const std::string& folder, const PolicyOptions& options);

// Sets the level of every finding of `report` as the policy says, leaves out those whose rule is
// off, and, where inline suppressions are not allowed, counts the suppressed findings again and
// leaves out the findings of the suppressions themselves. Findings of rules whose level is error
// stay errors. What check --fix fixes is decided on a report so levelled.
void applyRuleLevels(CheckReport& report, const CheckPolicy& policy);

// Makes `report`, as the plug-in gave it, what the check reports under `policy`: the levels
// (applyRuleLevels); then, with --write-baseline, the baseline file of what counts, written
// safely (its failure an error PMC004), which the report is then taken against; else without
// the findings that the baseline holds, with a PMC005 warning for each entry that matches fewer
// findings than it counts; and the problems of loading the policy; and the policy's fail-on
// level as the report's. Answers whether the check fails (CheckReport::fails).
bool applyPolicy(CheckReport& report, const CheckPolicy& policy);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_POLICY_H_
