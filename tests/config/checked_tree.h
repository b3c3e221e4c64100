#ifndef PMC_CFG_API_TESTS_CONFIG_CHECKED_TREE_H_
#define PMC_CFG_API_TESTS_CONFIG_CHECKED_TREE_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/check.h"
#include "support/scoped_collateral_root.h"
#include "support/temp_dir.h"

namespace pmc_config_test {
// A tree of configuration files in directory mode, top.xml at its top, which is also the root
// of the collateral lookup (for scripts); and what a check of it finds.
class CheckedTree {
 public:
  void write(const std::vector<std::pair<std::string, std::string>>& files) const {
    for (const auto& [path, text] : files) dir.write(path, text);
  }

  using Texts = std::vector<std::pair<std::string, std::string>>;

  // `texts`, when not null, are read in place of the files their paths name.
  pmc_cfg_api::CheckFindings check(bool hostApi = true, const Texts* texts = nullptr) const {
    pmc_cfg_api::config::CheckedFiles files;
    files.texts = texts;
    files.topName = "top.xml";
    files.topPath = (dir.path() / "top.xml").string();
    files.configDir = dir.path().string();
    files.hostApi = hostApi;
    return pmc_cfg_api::config::checkFiles(files);
  }

  // Every problem, each as "SOURCE|LEVEL|FILE:LINE:COLUMN|TEXT" (SOURCE empty for the top-level
  // file's, FILE the name alone or "-"), the top-level file's first.
  std::vector<std::string> rows(bool hostApi = true, const Texts* texts = nullptr) const {
    const pmc_cfg_api::CheckFindings findings = check(hostApi, texts);
    std::vector<std::string> rows;
    const auto add = [&](const std::vector<pmc_cfg_api::CheckProblem>& problems,
                         const std::string& source) {
      for (const pmc_cfg_api::CheckProblem& problem : problems)
        rows.push_back(row(problem, source));
    };
    add(findings.problems, "");
    for (const pmc_cfg_api::CheckedSource& source : findings.sources) {
      add(source.problems, source.name);
    }
    return rows;
  }

  static std::string row(const pmc_cfg_api::CheckProblem& problem, const std::string& source) {
    const std::string file =
        problem.file.empty() ? "-" : std::filesystem::path(problem.file).filename().string();
    return source + "|" + pmc_cfg_api::levelName(problem.level) + "|" + file + ":" +
           std::to_string(problem.line) + ":" + std::to_string(problem.column) + "|" + problem.text;
  }

  pmc_test::TempDir dir;
  pmc_test::ScopedCollateralRoot collateral{dir.path()};
};
}  // namespace pmc_config_test

#endif  // PMC_CFG_API_TESTS_CONFIG_CHECKED_TREE_H_
