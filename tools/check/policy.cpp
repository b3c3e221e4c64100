/*
 * Decides which findings a check reports, at which level, and whether the check fails.
 * loadCheckPolicy gathers the options, the project file and the baseline into one CheckPolicy,
 * with a stamp of each file it reads. applyPolicy then levels a report by that policy, sets the
 * baseline against it and adds the policy's own problems. checkPolicyIsCurrent compares fresh
 * stamps with the stored ones, so a caller can keep a policy between checks. While loading and
 * applying, a file that cannot be read or written becomes a finding, levelled like the others.
 */
#include "tools/check/policy.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/check/fix_files.h"
#include "util/file_text.h"
#include "util/host_path.h"

namespace pmc_harness {
namespace {
namespace fs = std::filesystem;
using pmc_cfg_api::RuleKind;
using pmc_cfg_api::RuleLevel;

// `path` made absolute from the current folder, as narrow text; as given when it cannot be.
std::string absoluteOf(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(pmc_cfg_api::pathOfNarrow(path), error);
  return error ? path : pmc_cfg_api::narrowOfPath(absolute.lexically_normal());
}

std::string folderOf(const std::string& path) {
  return pmc_cfg_api::narrowOfPath(pmc_cfg_api::pathOfNarrow(path).parent_path());
}

// `path` taken from `folder` when it is relative.
std::string fromFolder(const std::string& folder, const std::string& path) {
  const fs::path named = pmc_cfg_api::pathOfNarrow(path);
  if (named.is_absolute()) return path;
  // With the folder /w/p, "../b.json" becomes /w/b.json.
  return pmc_cfg_api::narrowOfPath((pmc_cfg_api::pathOfNarrow(folder) / named).lexically_normal());
}

// An empty path and a file that cannot be examined both give exists = false with zero size and
// time. Two such stamps of one path are equal, so a file that stays absent counts as unchanged.
FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  stamp.path = path;
  if (path.empty()) return stamp;
  std::error_code error;
  const fs::path file = pmc_cfg_api::pathOfNarrow(path);
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return stamp;
  const fs::file_time_type time = fs::last_write_time(file, error);
  if (error) return stamp;
  // Filled in only after both queries succeed, so a stamp is never half set.
  stamp.exists = true;
  stamp.size = size;
  stamp.time = static_cast<long long>(time.time_since_epoch().count());
  return stamp;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
  return a.path == b.path && a.exists == b.exists && a.size == b.size && a.time == b.time;
}

// Reads the file at `path` into `text`; false with the reason in words.
bool readWhole(const std::string& path, std::string& text, std::string& reason) {
  switch (pmc_cfg_api::readFileText(path, text, reason)) {
    case pmc_cfg_api::FileRead::read:
      return true;
    case pmc_cfg_api::FileRead::missing:
      reason = "no such file";
      return false;
    case pmc_cfg_api::FileRead::directory:
      reason = "it is a directory";
      return false;
    case pmc_cfg_api::FileRead::notRegular:
      reason = "it is not a regular file";
      return false;
    case pmc_cfg_api::FileRead::failed:
      // The reason stays as readFileText left it; the cases above replace it with their own words.
      return false;
  }
  return false;
}

// Whether `problem` is one of the inline suppressions' own findings.
bool ofSuppression(const CheckProblem& problem) {
  const pmc_cfg_api::Rule* rule = pmc_cfg_api::findRule(problem.rule);
  return rule != nullptr && pmc_cfg_api::isSuppressionRule(rule->kind);
}

// Whether `problem` is an error that initialisation fails on, which no setting lowers.
bool staysError(const CheckProblem& problem) {
  const pmc_cfg_api::Rule* rule = pmc_cfg_api::findRule(problem.rule);
  // The rule table's level decides, not the finding's current one; only a finding whose rule is
  // not in the table is judged by its own level.
  return rule != nullptr ? rule->level == RuleLevel::error : problem.isError();
}

bool listed(const std::vector<std::string>& codes, const std::string& code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The last setting for `code` wins, and without one `level` is left alone. An empty level means
// off, so "off" followed by "note" gives note.
void applySettings(const std::vector<RuleSetting>& settings, const std::string& code,
                   std::optional<RuleLevel>& level) {
  for (const RuleSetting& setting : settings) {
    if (setting.rule == code) level = setting.level;
  }
}

// The level of `problem` under `policy`, or empty when its rule is off: the project file's
// [rules], its overrides whose patterns match the file (later ones over earlier), then the
// command line's --ignore and --select.
std::optional<RuleLevel> levelOf(const CheckProblem& problem, const CheckPolicy& policy) {
  std::optional<RuleLevel> level = problem.level;
  // Returns before --ignore and --select are looked at, so neither can hide such a finding.
  if (staysError(problem)) return level;
  if (policy.project) {
    applySettings(policy.project->rules, problem.rule, level);
    if (!policy.project->overrides.empty() && !problem.file.empty()) {
      std::error_code error;
      const fs::path file = fs::absolute(pmc_cfg_api::pathOfNarrow(problem.file), error);
      // Patterns are matched from the project file's folder: with /w as that folder, /w/src/a.x is
      // tried as src/a.x. The separators are turned to '/' below because pathMatches parts folders
      // only there.
      std::string relative = pmc_cfg_api::narrowOfPath(file.lexically_normal().lexically_relative(
          pmc_cfg_api::pathOfNarrow(policy.projectFolder)));
      std::replace(relative.begin(), relative.end(), '\\', '/');
      for (const PathOverride& override : policy.project->overrides) {
        const bool matches =
            std::any_of(override.patterns.begin(), override.patterns.end(),
                        [&](const std::string& pattern) { return pathMatches(pattern, relative); });
        if (matches) applySettings(override.rules, problem.rule, level);
      }
    }
  }
  const PolicyOptions& options = policy.options;
  // Tested before --select, so a code given to both is left out.
  if (listed(options.ignore, problem.rule)) return std::nullopt;
  if (!options.select.empty()) {
    if (!listed(options.select, problem.rule)) return std::nullopt;
    if (!level) level = problem.level;  // selected on the command line over off in the file
  }
  return level;
}

// Levels `problems` as applyRuleLevels says.
void levelProblems(std::vector<CheckProblem>& problems, const CheckPolicy& policy) {
  std::vector<CheckProblem> kept;
  kept.reserve(problems.size());
  for (CheckProblem& problem : problems) {
    if (!policy.inlineSuppressions) {
      // This skip comes before levelOf, so it holds whatever level the rule has.
      if (ofSuppression(problem)) continue;
      problem.suppressed = false;
      problem.justification.clear();
    }
    const std::optional<RuleLevel> level = levelOf(problem, policy);
    if (!level) continue;
    problem.level = *level;
    kept.push_back(std::move(problem));
  }
  problems = std::move(kept);
}
}  // namespace

std::string findProjectFile(const std::string& folder) {
  try {
    std::error_code error;
    fs::path at = fs::absolute(pmc_cfg_api::pathOfNarrow(folder), error).lexically_normal();
    if (error) return "";
    for (;;) {
      const fs::path candidate = at / projectFileName;
      // A candidate that cannot be examined, or that is a directory, counts as absent and the
      // climb goes on.
      if (fs::is_regular_file(candidate, error)) return pmc_cfg_api::narrowOfPath(candidate);
      // Ends the climb once the root itself has been tried; the parent of a root is that root, so
      // the loop would otherwise never end.
      if (!at.has_relative_path()) return "";
      at = at.parent_path();
    }
  } catch (const std::exception&) {
    return "";  // a path that does not convert holds no project file
  }
}

CheckPolicy loadCheckPolicy(const std::string& topFolder, const PolicyOptions& options) {
  CheckPolicy policy;
  policy.options = options;
  std::string projectPath;
  if (options.configFile) {
    projectPath = absoluteOf(*options.configFile);
  } else if (!options.noConfig) {
    projectPath = findProjectFile(topFolder);
  }
  if (!projectPath.empty()) {
    // Stamped before reading: if the file changes in between, the stored stamp is the older one
    // and checkPolicyIsCurrent asks for a reload. It is kept when reading fails too, so a later
    // repair of the file is noticed.
    policy.projectStamp = stampOf(projectPath);
    std::string text, reason;
    if (!readWhole(projectPath, text, reason)) {
      policy.problems.push_back(policyProblem(RuleKind::projectValueInvalid, projectPath, 0, 0,
                                              "cannot read the project file: " + reason));
    } else {
      // A file with problems still counts: the settings that were accepted apply, while text that
      // is not TOML gives a project without settings.
      ProjectFile project = readProjectFile(projectPath, text);
      policy.problems.insert(policy.problems.end(), project.problems.begin(),
                             project.problems.end());
      if (project.failOn) policy.failOn = *project.failOn;
      if (project.inlineSuppressions) policy.inlineSuppressions = *project.inlineSuppressions;
      policy.projectFolder = folderOf(projectPath);
      policy.project = std::move(project);
    }
  }
  // Comes after the project file so that the command line wins. The next option can only turn
  // inline suppressions off, not back on.
  if (options.failOn) policy.failOn = *options.failOn;
  if (options.noInlineSuppressions) policy.inlineSuppressions = false;

  if (options.writeBaseline) {
    policy.baselinePath = absoluteOf(*options.writeBaseline);
  } else if (options.baseline) {
    policy.baselinePath = absoluteOf(*options.baseline);
  } else if (policy.project && policy.project->baseline) {
    policy.baselinePath = fromFolder(policy.projectFolder, *policy.project->baseline);
  }
  if (policy.baselinePath.empty()) return policy;
  policy.baselineFolder = folderOf(policy.baselinePath);
  // The old baseline is neither read nor stamped when a new one is to be written; only its path
  // and folder are needed.
  if (options.writeBaseline) return policy;
  policy.baselineStamp = stampOf(policy.baselinePath);
  std::string text, reason;
  if (!readWhole(policy.baselinePath, text, reason)) {
    policy.problems.push_back(policyProblem(RuleKind::projectValueInvalid, policy.baselinePath, 0,
                                            0, "cannot read the baseline: " + reason));
    // `baseline` stays empty here, so applyPolicy takes no findings off.
    return policy;
  }
  policy.baseline = readBaseline(policy.baselinePath, text);
  policy.problems.insert(policy.problems.end(), policy.baseline->problems.begin(),
                         policy.baseline->problems.end());
  return policy;
}

bool checkPolicyIsCurrent(const CheckPolicy& policy, const std::string& topFolder) {
  // The search is repeated because a nearer file may have appeared: after loading
  // /w/pmc-check.toml, a new one in /w/p makes a policy for /w/p stale. When none was found, both
  // paths are empty and match.
  if (!policy.options.configFile && !policy.options.noConfig &&
      findProjectFile(topFolder) != policy.projectStamp.path) {
    return false;
  }
  if (!sameStamp(stampOf(policy.projectStamp.path), policy.projectStamp)) return false;
  return sameStamp(stampOf(policy.baselineStamp.path), policy.baselineStamp);
}

std::string projectTopFile(const std::string& folder, const PolicyOptions& options) {
  if (options.noConfig) return "";
  const std::string path =
      options.configFile ? absoluteOf(*options.configFile) : findProjectFile(folder);
  std::string text, reason;
  // An unreadable file gives the same empty answer as no file; the reason is dropped here and
  // recorded by loadCheckPolicy.
  if (path.empty() || !readWhole(path, text, reason)) return "";
  const ProjectFile project = readProjectFile(path, text);
  return project.top ? fromFolder(folderOf(path), *project.top) : "";
}

void applyRuleLevels(CheckReport& report, const CheckPolicy& policy) {
  levelProblems(report.problems, policy);
  for (CheckedSource& source : report.sources) levelProblems(source.problems, policy);
}

bool applyPolicy(CheckReport& report, const CheckPolicy& policy) {
  // Levelling comes first, so findings of rules that are off never reach the baseline.
  applyRuleLevels(report, policy);
  // Kept apart from the report until the end, so the policy's own problems are not recorded in a
  // baseline.
  std::vector<CheckProblem> added = policy.problems;
  if (policy.options.writeBaseline) {
    Baseline written;
    written.path = policy.baselinePath;
    written.entries = recordBaseline(report, policy.baselineFolder);
    std::string reason;
    if (!writeWholeFile(policy.baselinePath, baselineText(written.entries), reason)) {
      added.push_back(policyProblem(RuleKind::projectValueInvalid, policy.baselinePath, 0, 0,
                                    "cannot write the baseline: " + reason));
    } else {
      // Applied only after a successful write; otherwise the findings stay in the report beside
      // the write error.
      applyBaseline(report, written, policy.baselineFolder);
    }
  } else if (policy.baseline) {
    // applyBaseline must only append to report.problems for this to work. If there were 4 findings
    // and there are 6 afterwards, the last two move to `added` and the report is cut back to 4.
    const std::size_t before = report.problems.size();
    applyBaseline(report, *policy.baseline, policy.baselineFolder);
    // The stale entries are findings of the policy, levelled with the project file's.
    added.insert(added.end(), report.problems.begin() + static_cast<std::ptrdiff_t>(before),
                 report.problems.end());
    report.problems.resize(before);
  }
  // Levels only the additions, since the report's own findings were levelled at the start.
  levelProblems(added, policy);
  report.problems.insert(report.problems.end(), added.begin(), added.end());
  report.failOn = policy.failOn;
  return report.fails();
}
}  // namespace pmc_harness
