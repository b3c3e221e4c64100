#ifndef PMC_CFG_API_TOOLS_CHECK_CHECK_RULES_H_
#define PMC_CFG_API_TOOLS_CHECK_CHECK_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "report/rules.h"

namespace pmc_harness {
// A rule of report/rules.inc as the harness shows it: in SARIF's rules, and as the address of its
// entry in docs/checks.md.
struct CheckRule {
  const char* code;  // "PMC101"
  pmc_cfg_api::RuleLevel level;
  std::string name;     // the name of its entry, in camel case ("FileNotFound")
  const char* summary;  // one sentence
  std::string help;     // what it means and what to do, with the settings named
};

// Every rule, in the order of their codes.
const CheckRule* checkRules();
std::size_t checkRuleCount();
// The rule of that code, or null.
const CheckRule* findCheckRule(std::string_view code);

// The rule of the problems the harness itself reports when the check cannot run.
inline constexpr const char* checkUnavailableRule =
    pmc_cfg_api::ruleOf(pmc_cfg_api::RuleKind::checkUnavailable).code;
// The rule of a fix that check --fix could not make.
inline constexpr const char* fixFailedRule =
    pmc_cfg_api::ruleOf(pmc_cfg_api::RuleKind::fixFailed).code;
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_CHECK_RULES_H_
