/*
 * Counts how often each path is named, then serves register sets from a map filled on first
 * reading. read looks up the path last given to nextFile, not `node`, so nextFile must be called
 * before it.
 */
#include "source/shared_register_sets.h"

namespace pmc_cfg_api {
SharedRegisterSets::SharedRegisterSets(const pugi::xml_node& list) {
  for (const pugi::xml_node& source : list.children("trace_source")) {
    ++namings[source.attribute("configPath").value()];
  }
}

bool SharedRegisterSets::namedMoreThanOnce(std::string_view configPath) const {
  const auto found = namings.find(configPath);
  return found != namings.end() && found->second > 1;
}

std::vector<qel::RegSet> SharedRegisterSets::read(const pugi::xml_node& node) {
  const auto found = setsByFile.find(file);
  if (found != setsByFile.end()) return found->second;
  std::vector<qel::RegSet> sets = qel::RegSet::getRegSets(node, nullptr);
  setsByFile.emplace(file, sets);
  return sets;
}
}  // namespace pmc_cfg_api
