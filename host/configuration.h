#ifndef PMC_HOST_CONFIGURATION_H_
#define PMC_HOST_CONFIGURATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/host_export.h"

namespace qel {
// What the sequencer applies at one step: tasks, nested configurations and a description.
// Tasks are kept by reference: each must outlive every configuration that holds it.
class PMC_HOST_EXPORT Configuration {
 public:
  Configuration();
  explicit Configuration(const std::string& label);
  Configuration(const Configuration&);
  Configuration& operator=(const Configuration&);
  virtual ~Configuration();

  const std::string& label() const { return configLabel; }
  void description(std::string text);
  const std::string& description() const { return configDescription; }

  void addCfgTask(CfgTask& task);
  void addConfiguration(const Configuration& other);
  std::uint64_t getNumCfgTasks() const { return tasks.size(); }
  const std::vector<CfgTask*> cfg_tasks() const { return tasks; }
  const std::vector<Configuration>& configurations() const { return nested; }

 private:
  std::string configLabel;
  std::string configDescription;
  std::vector<CfgTask*> tasks;
  std::vector<Configuration> nested;
};
}  // namespace qel

#endif  // PMC_HOST_CONFIGURATION_H_
