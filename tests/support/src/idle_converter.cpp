/*
 * Answers for the Python converter without running anything: result and reply are set at
 * construction, and each task's address is noted when a list was given.
 */
#include "support/idle_converter.h"

#include <memory>
#include <utility>

namespace pmc_test {
IdleConverter::IdleConverter(bool accepted, std::string reply, std::vector<qel::CfgTask*>* seen)
    : accepted(accepted), reply(std::move(reply)), seen(seen) {}

bool IdleConverter::convert(qel::CfgTask& task, std::string* message) {
  // Only the pointer is kept, so the list must not be read after the task is gone.
  if (seen != nullptr) seen->push_back(&task);
  if (message != nullptr) *message = reply;
  return accepted;
}

void addIdlePythonConverter(qel::TargetConfig& target) {
  target.addConverter("PythonConverter", std::make_unique<IdleConverter>());
}
}  // namespace pmc_test
