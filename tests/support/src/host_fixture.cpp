/*
 * Wires up a host for tests: the API object points at the fixture's own target configuration and
 * shares its simulated target access.
 */
#include "support/host_fixture.h"

#include "host/python_converter.h"
#include "support/idle_converter.h"

namespace pmc_test {
HostFixture::HostFixture(ScriptRunner scriptRunner)
    : targetAccess(std::make_shared<qel::SimulatedTargetAccess>(true, 1)) {
  // A runner that is neither python nor idle adds no converter.
  if (scriptRunner == ScriptRunner::python) {
    targetConfig.addConverter("PythonConverter", std::make_unique<qel::PythonConverter>());
  } else if (scriptRunner == ScriptRunner::idle) {
    addIdlePythonConverter(targetConfig);
  }
  api.targetConfig = &targetConfig;
  api.setTargetAccess(targetAccess);
}
}  // namespace pmc_test
