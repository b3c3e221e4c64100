#include "tools/host_sim/task_view.h"

#include <utility>

#include "host/cfg_task.h"
#include "host/reg_set.h"
#include "host/register.h"

namespace pmc_harness {
TaskView TaskView::of(qel::CfgTask* task) {
  TaskView view;
  if (task == nullptr) return view;
  view.description = task->description();
  view.attrs = task->attrs();
  if (auto* set = dynamic_cast<qel::RegSet*>(task)) {
    view.kind = Kind::RegisterSet;
    view.name = set->name();
    for (const qel::RegCommand& command : set->cmds) {
      RegisterCommandView commandView;
      commandView.write = command.op() == qel::RegCommand::Op::Write;
      if (const qel::Register* reg = command.reg()) {
        commandView.target = RegisterCommandView::Target{reg->name(), reg->value()};
      }
      commandView.text = command.to_str();
      view.commands.push_back(std::move(commandView));
    }
  } else if (auto* message = dynamic_cast<qel::CfgMsg*>(task)) {
    view.kind = Kind::Message;
    view.name = message->name();
    view.message = message->message();
  } else {
    view.kind = Kind::Other;
    view.typeName = task->typeName();
  }
  return view;
}
}  // namespace pmc_harness
