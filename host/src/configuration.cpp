/*
 * Stores a clone of each added task behind a shared pointer, so copying a configuration shares the
 * task objects and does not clone them again.
 */
#include "host/configuration.h"

#include <utility>

namespace qel {
Configuration::Configuration() = default;
Configuration::Configuration(const std::string& label) : configLabel(label) {}
Configuration::Configuration(const Configuration&) = default;
Configuration& Configuration::operator=(const Configuration&) = default;
Configuration::~Configuration() = default;

void Configuration::description(std::string text) { configDescription = std::move(text); }

void Configuration::addCfgTask(CfgTask& task) {
  std::shared_ptr<CfgTask> clone(task.clone());
  if (clone) tasks.push_back(std::move(clone));  // a task that cannot be cloned adds nothing
}

// The pointers stay owned by the configuration and last while it or a copy holds the tasks; tasks
// of nested configurations are not included.
const std::vector<CfgTask*> Configuration::cfg_tasks() const {
  std::vector<CfgTask*> pointers;
  pointers.reserve(tasks.size());
  for (const std::shared_ptr<CfgTask>& task : tasks) pointers.push_back(task.get());
  return pointers;
}

void Configuration::addConfiguration(const Configuration& other) { nested.push_back(other); }
}  // namespace qel
