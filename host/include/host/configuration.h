#ifndef QEL_STANDIN_CONFIGURATION_H_
#define QEL_STANDIN_CONFIGURATION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/host_export.h"

namespace qel {
// What the sequencer applies at one step: tasks, nested configurations and a description.
// Tasks are kept by copy: a configuration holds clones of the tasks it is given, which it and
// its copies share, so it stays valid and unchanged whatever later happens to the originals.
class QEL_STANDIN_EXPORT Configuration {
 public:
  Configuration();
  explicit Configuration(const std::string& label);
  Configuration(const Configuration&);
  Configuration& operator=(const Configuration&);
  virtual ~Configuration();

  const std::string& label() const { return configLabel; }
  void description(std::string text);
  const std::string& description() const { return configDescription; }

  // Adds a clone of `task` (`task.clone()`), as the task stands now; `task` itself is not kept,
  // and a task whose clone is null adds nothing. A task class that does not override `clone`
  // is kept as a plain `CfgTask`.
  void addCfgTask(CfgTask& task);
  void addConfiguration(const Configuration& other);
  std::uint64_t getNumCfgTasks() const { return tasks.size(); }
  // The clones, in the order they were added. They stay valid while this configuration or a
  // copy of it lives; applying one (a read stores into its registers) shows in every copy.
  const std::vector<CfgTask*> cfg_tasks() const;
  const std::vector<Configuration>& configurations() const { return nested; }

 private:
  std::string configLabel;
  std::string configDescription;
  std::vector<std::shared_ptr<CfgTask>> tasks;
  std::vector<Configuration> nested;
};
}  // namespace qel

#endif  // QEL_STANDIN_CONFIGURATION_H_
