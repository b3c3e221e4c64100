#ifndef PMC_CFG_API_TESTS_SUPPORT_HOST_FIXTURE_H_
#define PMC_CFG_API_TESTS_SUPPORT_HOST_FIXTURE_H_

#include <memory>

#include "host/target_access.h"
#include "host/target_config.h"
#include "host/zephalon_api.h"

namespace pmc_test {
// What a host registers as its "PythonConverter": nothing, the stand-in's real converter (which
// starts python3), or an IdleConverter that accepts every task and runs none.
enum class ScriptRunner { none, python, idle };

// A host: its API object, a simulated target behind the target configuration service, and
// target access to a target that is connected, has one CPU and is halt-capable. The API object
// borrows the other two, so the fixture stays where it was made.
struct HostFixture {
  explicit HostFixture(ScriptRunner scriptRunner = ScriptRunner::none);
  HostFixture(const HostFixture&) = delete;
  HostFixture& operator=(const HostFixture&) = delete;

  qel::TargetConfig targetConfig;
  std::shared_ptr<qel::SimulatedTargetAccess> targetAccess;
  qel::ZephalonApi api;
};
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_HOST_FIXTURE_H_
