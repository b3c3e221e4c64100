/*
 * Reads a configuration's tasks for the tests, as their descriptions in task order or as the one
 * message task of a script.
 */
#include "support/configuration_tasks.h"

namespace pmc_test {
std::vector<std::string> taskDescriptions(const qel::Configuration& configuration) {
  std::vector<std::string> descriptions;
  for (qel::CfgTask* task : configuration.cfg_tasks()) descriptions.push_back(task->description());
  return descriptions;
}

qel::CfgMsg* onlyScriptTask(const qel::Configuration& configuration) {
  if (configuration.getNumCfgTasks() != 1) return nullptr;
  // The cast also gives null when the single task is of another type.
  return dynamic_cast<qel::CfgMsg*>(configuration.cfg_tasks().front());
}
}  // namespace pmc_test
