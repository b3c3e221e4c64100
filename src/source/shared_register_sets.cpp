#include "source/shared_register_sets.h"

namespace pmc_cfg_api {
std::vector<qel::RegSet> SharedRegisterSets::read(const pugi::xml_node& node) {
  const auto found = setsByFile.find(file);
  if (found != setsByFile.end()) return found->second;
  std::vector<qel::RegSet> sets = qel::RegSet::getRegSets(node, nullptr);
  setsByFile.emplace(file, sets);
  return sets;
}
}  // namespace pmc_cfg_api
