#include "report/rules.h"

namespace pmc_cfg_api {
const Rule* findRule(std::string_view code) {
  for (const Rule& rule : ruleTable) {
    if (code == rule.code) return &rule;
  }
  return nullptr;
}

std::string headingName(const Rule& rule) {
  std::string name = rule.kindName;
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
  }
  return name;
}
}  // namespace pmc_cfg_api
