#ifndef PMC_CFG_API_TESTS_SUPPORT_IDLE_CONVERTER_H_
#define PMC_CFG_API_TESTS_SUPPORT_IDLE_CONVERTER_H_

#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/target_config.h"

namespace pmc_test {
// A converter that runs nothing, for hosts whose script tasks must be found or taken but never
// run: it answers `accepted` for every task, writes `reply` to the caller's message, and appends
// each task to `seen` when one is given (borrowed: it must outlive the converter).
class IdleConverter : public qel::CfgConverter {
 public:
  explicit IdleConverter(bool accepted = true, std::string reply = "",
                         std::vector<qel::CfgTask*>* seen = nullptr);

  bool convert(qel::CfgTask& task, std::string* message) override;

 private:
  bool accepted;
  std::string reply;
  std::vector<qel::CfgTask*>* seen;
};

// Registers an IdleConverter that accepts everything as `target`'s "PythonConverter".
void addIdlePythonConverter(qel::TargetConfig& target);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_IDLE_CONVERTER_H_
