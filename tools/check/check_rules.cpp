#include "tools/check/check_rules.h"

#include <vector>

#include "config/format.h"

namespace pmc_harness {
namespace {
const std::vector<CheckRule>& rules() {
  static const std::vector<CheckRule> shown = [] {
    std::vector<CheckRule> all;
    for (const pmc_cfg_api::Rule& rule : pmc_cfg_api::ruleTable) {
      all.push_back({rule.code, rule.level, pmc_cfg_api::headingName(rule), rule.summary,
                     pmc_cfg_api::config::ruleHelp(rule)});
    }
    return all;
  }();
  return shown;
}
}  // namespace

const CheckRule* checkRules() { return rules().data(); }
std::size_t checkRuleCount() { return rules().size(); }

const CheckRule* findCheckRule(std::string_view code) {
  const pmc_cfg_api::Rule* rule = pmc_cfg_api::findRule(code);
  return rule != nullptr ? &rules()[static_cast<std::size_t>(rule->kind)] : nullptr;
}
}  // namespace pmc_harness
