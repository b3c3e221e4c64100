#ifndef PMC_CFG_API_TOOLS_HOST_SIM_TASK_VIEW_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_TASK_VIEW_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qel {
class CfgTask;
}

namespace pmc_harness {
// One read or write of a register set, as the renderers show it.
struct RegisterCommandView {
  // The register a command points at, as it stands when the view is taken.
  struct Target {
    std::string name;
    unsigned int value = 0;
  };

  bool write = false;
  std::optional<Target> target;  // empty for a command that points at no register
  std::string text;              // the host's own line, e.g. "write PMC_CFG @0x18 = 0x00100000"
};

// What a renderer shows of one task of a configuration, taken once from the task: which kind of
// task it is and what it carries. The view holds copies, so it stays valid after the task is gone.
struct TaskView {
  enum class Kind {
    None,         // the configuration holds a null task
    RegisterSet,  // a qel::RegSet: `name` and `commands`
    Message,      // a qel::CfgMsg: `name` and `message`
    Other,        // any other task: `typeName`
  };

  // The view of `task`, which may be null; `task` is only read.
  static TaskView of(qel::CfgTask* task);

  Kind kind = Kind::None;
  std::string typeName;  // Other: what the task calls its type
  std::string name;      // RegisterSet, Message
  std::string description;
  std::map<std::string, std::string> attrs;
  std::vector<RegisterCommandView> commands;  // RegisterSet, in order
  std::string message;                        // Message: the text it carries, a script say
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_TASK_VIEW_H_
