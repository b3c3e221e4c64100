#ifndef PMC_CFG_API_TESTS_SOURCE_BASE_SOURCE_H_
#define PMC_CFG_API_TESTS_SOURCE_BASE_SOURCE_H_

#include <string>
#include <utility>
#include <vector>

#include "host/target_config.h"
#include "pmc_cfg_api/i_trace_source.h"

namespace pmc_test {
// The smallest source there is: everything but the two JSON operations is the base's, and the
// protected services are opened up for the tests.
class BaseSource : public pmc_cfg_api::ITraceSource {
 public:
  explicit BaseSource(std::string name = "pmc") { srcName = std::move(name); }

  bool updateFromJson(const std::string&) override { return false; }
  std::string getJsonString() override { return "{}"; }

  void useTargetConfig(qel::TargetConfig* service) { targetConfig = service; }
  const std::vector<qel::RegSet>& sets() const { return regSets; }

  using ITraceSource::configure;
  using ITraceSource::getJsonInteger;
  using ITraceSource::getRegister;
  using ITraceSource::getRegSet;
  using ITraceSource::initRegisters;
  using ITraceSource::readRegister;
  using ITraceSource::writeRegister;
};

// Every command of a register set as "write NAME" or "read NAME", in order.
inline std::vector<std::string> commandNames(const qel::RegSet& set) {
  std::vector<std::string> names;
  for (const qel::RegCommand& command : set.cmds) {
    names.push_back((command.op() == qel::RegCommand::Op::Write ? "write " : "read ") +
                    command.reg()->name());
  }
  return names;
}
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SOURCE_BASE_SOURCE_H_
