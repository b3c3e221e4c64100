#ifndef PMC_CFG_API_TESTS_API_API_TEST_FIXTURE_H_
#define PMC_CFG_API_TESTS_API_API_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/collateral_manager.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/host_fixture.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/log_entries.h"
#include "support/log_lines.h"
#include "support/notifications.h"
#include "support/scoped_collateral_root.h"
#include "support/scoped_env.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"

namespace pmc_api_test {
using pmc_cfg_api::TraceSourceConfigApi;
using pmc_test::anyEntryContains;
using pmc_test::hasEntry;
using pmc_test::isLineNumber;
using pmc_test::LogCapture;
using pmc_test::logEntries;
using pmc_test::LogEntry;
using pmc_test::request;
using pmc_test::ScopedLogSwitches;
using pmc_test::splitLogLine;

// A PMC source file in register mode: one register set holding "PMC_CFG" with its debug-message
// enable field. `extra` goes inside the "trace_source" element, after the set.
inline std::string registerSourceXml(const std::string& name, const std::string& extra = "") {
  return pmc_test::sourceXml(name,
                             "  <register_set name=\"PMC_MMIO\" valid=\"1\">\n"
                             "    <register name=\"PMC_CFG\" offset=\"0x18\" value=\"0x0\">\n"
                             "      <field name=\"EN_DBG_MSG\" lsb=\"20\" width=\"1\"/>\n"
                             "    </register>\n"
                             "  </register_set>\n" +
                                 extra);
}

// The process-wide state an API test may change (central collateral manager, notification sink,
// recorded notifications) is cleared before and after each test, and both log switches are off
// unless a test turns them on. Files go into a temporary tree laid out like an installation:
// <temp>/bin/ stands for the executable's directory and <temp>/cfg/ is the configuration
// directory "cfg" next to it.
class ApiTest : public ::testing::Test {
 protected:
  ApiTest() { temp.makeDirectory("bin"); }

  void SetUp() override { resetProcessState(); }
  void TearDown() override {
    collateral.reset();
    resetProcessState();
  }

  static void resetProcessState() {
    QEL::SHARED::CentralCollateralManager::setInstance(nullptr);
    setSourceConfigApiFuncPtr(nullptr);
    pmc_test::notifications().clear();
  }

  std::string baseDir() const { return (temp.path() / "bin").string() + "/"; }

  // Writes a file below the configuration directory; answers its full path.
  std::string writeConfig(const std::string& relativePath, const std::string& text) const {
    return temp.write("cfg/" + relativePath, text);
  }

  // Writes the top-level file "top.xml" listing `sources`, and for each source its file
  // (registerSourceXml of its instance name) at its configPath, all below `directory` of the
  // temporary tree: "cfg/", the configuration directory, or "", where useCentralCollateral looks.
  void writeSources(const std::vector<pmc_test::ListedSource>& sources,
                    const std::string& directory = "cfg/") const {
    temp.write(directory + "top.xml", pmc_test::topLevelXml(sources));
    for (const pmc_test::ListedSource& source : sources) {
      temp.write(directory + source.configPath, registerSourceXml(source.instanceName));
    }
  }

  // An API object in directory mode on the configuration directory, holding the host's API.
  std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi> makeApi(
      const std::string& topFile = "top.xml") {
    auto api = std::make_unique<pmc_cfg_api::TraceSourceConfigApi>(baseDir(), "cfg", topFile);
    api->setZephalonApi(&host.api);
    return api;
  }

  // Installs a central collateral manager that finds files directly below the temporary root,
  // until the test ends.
  void useCentralCollateral() { collateral.emplace(temp.path()); }

  // The sources "pmc" and "pmc2", in pmc.xml and pmc2.xml.
  const std::vector<pmc_test::ListedSource> twoSources{{"pmc", "pmc.xml"}, {"pmc2", "pmc2.xml"}};
  pmc_test::ScopedLogSwitches quiet{false, false};
  pmc_test::TempDir temp;
  pmc_test::HostFixture host;
  std::optional<pmc_test::ScopedCollateralRoot> collateral;
};
}  // namespace pmc_api_test

#endif  // PMC_CFG_API_TESTS_API_API_TEST_FIXTURE_H_
