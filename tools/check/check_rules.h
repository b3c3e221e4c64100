#ifndef PMC_CFG_API_TOOLS_CHECK_CHECK_RULES_H_
#define PMC_CFG_API_TOOLS_CHECK_CHECK_RULES_H_

#include <cstddef>
#include <string_view>

namespace pmc_harness {
// One kind of problem that `pmc-host check` reports, by its stable code. docs/checks.md has an
// entry for each, with the same summary and help and a wrong example with its fix.
struct CheckRule {
  const char* code;     // "PMC101"
  bool error;           // its level: an error, or else a warning
  const char* name;     // a short name, in camel case ("FileNotFound")
  const char* summary;  // one sentence
  const char* help;     // what it means and what to do
};

// Every rule, in the order of their codes.
const CheckRule* checkRules();
std::size_t checkRuleCount();
// The rule of that code, or null.
const CheckRule* findCheckRule(std::string_view code);

// The rule of the problems the harness itself reports when the check cannot run.
inline constexpr const char* checkUnavailableRule = "PMC001";
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_CHECK_CHECK_RULES_H_
