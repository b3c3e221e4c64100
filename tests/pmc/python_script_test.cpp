// The generated script tasks, run for real by the host's Python converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/collateral_manager.h"
#include "pmc/pmc_fixture.h"
#include "pmc/trace_source.h"
#include "source/log_lines.h"
#include "support/test_support.h"

namespace {
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string directories = path;
  std::size_t start = 0;
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    std::error_code error;
    if (end > start &&
        std::filesystem::exists(
            std::filesystem::path(directories.substr(start, end - start)) / program, error)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// A script module in a directory whose name holds a double quote and a backslash. The location's
// target component is taken as it stands, so on POSIX the backslash stays part of the name.
class PmcPythonScriptTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    GTEST_SKIP() << "no such directory name on Windows";
#endif
    dir.write("collateral/" + oddName + "/pmc_probe.py", R"(import os


def enable():
    print("enable called in " + os.path.basename(os.path.dirname(os.path.abspath(__file__))))


def disable():
    print("disable called")
)");
    ASSERT_TRUE(source.initialize("pmc", dir.write("xml/pmc.xml", R"(<trace_source name="pmc">
  <script name="pmc_probe.py" enable_func="enable" disable_func="disable"/>
</trace_source>)"),
                                  &host.api));
    ASSERT_TRUE(source.updateFromJson(R"({"enabled":1,"panelEnabled":1})"));
  }

  const std::string oddName = "we\"ird\\dir";
  pmc_test::TempDir dir;
  pmc_test::ScopedLogSwitches switches{false, true};
  pmc_test::LogCapture log;
  pmc_test::ScopedCollateralRoot collateral{
      dir.path() / "collateral", QEL::SHARED::CollateralBaseLocation{oddName, "", "", ""}};
  pmc_test::HostFixture host{true};
  pmc_cfg_api::TraceSource source;
};

TEST_F(PmcPythonScriptTest, TheDirectoryIsWrittenAsAnEscapedPythonString) {
  const std::string directory = (dir.path() / "collateral").string() + "/" + oddName;
  EXPECT_TRUE(log.contains("Script directory: " + directory + "\n"));
  const qel::Configuration configuration = source.getConfig(2);
  qel::CfgMsg* script = pmc_test::onlyScriptTask(configuration);
  ASSERT_NE(script, nullptr);
  const std::string& message = script->message();
  const std::size_t second = message.find('\n') + 1;
  EXPECT_EQ(message.substr(second, message.find('\n', second) - second),
            "sys.path.append(\"" + (dir.path() / "collateral").string() + "/we\\\"ird\\\\dir\")");
}

TEST_F(PmcPythonScriptTest, ThePythonConverterRunsTheEnableAndDisableFunctions) {
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  const qel::Configuration enable = source.getConfig(2);
  ASSERT_EQ(enable.getNumCfgTasks(), 1u);
  std::string message;
  EXPECT_TRUE(host.targetConfig.configure(enable.cfg_tasks()[0], &message));
  EXPECT_EQ(message, "enable called in " + oddName + "\n");

  const qel::Configuration disable = source.getConfig(1);
  ASSERT_EQ(disable.getNumCfgTasks(), 1u);
  EXPECT_TRUE(host.targetConfig.configure(disable.cfg_tasks()[0], &message));
  EXPECT_EQ(message, "disable called\n");
}
}  // namespace
