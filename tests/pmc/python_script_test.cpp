// The generated script tasks, run for real by the host's Python converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "host/cfg_task.h"
#include "host/collateral_manager.h"
#include "host/configuration.h"
#include "host/python_converter.h"
#include "pmc/python_text.h"
#include "pmc/trace_source.h"
#include "support/configuration_tasks.h"
#include "support/host_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_collateral_root.h"
#include "support/scoped_env.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"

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
    const std::string xml =
        pmc_test::sourceXml("pmc", pmc_test::scriptElement("pmc_probe.py", "enable", "disable"));
    ASSERT_TRUE(source.initialize("pmc", dir.write("xml/pmc.xml", xml), &host.api));
    ASSERT_TRUE(source.updateFromJson(R"({"enabled":1,"panelEnabled":1})"));
  }

  const std::string oddName = "we\"ird\\dir";
  pmc_test::TempDir dir;
  pmc_test::ScopedLogSwitches switches{false, true};
  pmc_test::LogCapture log;
  pmc_test::ScopedCollateralRoot collateral{
      dir.path() / "collateral", QEL::SHARED::CollateralBaseLocation{oddName, "", "", ""}};
  pmc_test::HostFixture host{pmc_test::ScriptRunner::python};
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

#if !defined(_WIN32)
// A script module written as collateral/<directory>/<file> and run by real python3. File names
// here are bytes: the directory and the module need not be ASCII, nor even UTF-8.
class PmcPythonNamesTest : public testing::Test {
 protected:
  // Writes `module` there, initialises the source from a script element naming the file and
  // the two functions, and switches it on.
  void load(const std::string& directory, const std::string& file, const std::string& module,
            const std::string& enableFunction, const std::string& disableFunction) {
    dir.write("collateral/" + directory + "/" + file, module);
    collateral.emplace(dir.path() / "collateral",
                       QEL::SHARED::CollateralBaseLocation{directory, "", "", ""});
    const std::string xml =
        pmc_test::sourceXml("pmc", pmc_test::scriptElement(file, enableFunction, disableFunction));
    ASSERT_TRUE(source.initialize("pmc", dir.write("xml/pmc.xml", xml), &host.api));
    ASSERT_TRUE(source.updateFromJson(R"({"enabled":1,"panelEnabled":1})"));
  }

  // Applies the configuration of `kind` (2 enables, 1 disables), which must be one script task;
  // answers what the script printed, or the converter's complaint.
  std::string run(int kind) {
    const qel::Configuration configuration = source.getConfig(kind);
    qel::CfgMsg* script = pmc_test::onlyScriptTask(configuration);
    if (script == nullptr) return "no script task";
    std::string message;
    if (!host.targetConfig.configure(script, &message)) return "failed: " + message;
    return message;
  }

  pmc_test::TempDir dir;
  std::optional<pmc_test::ScopedCollateralRoot> collateral;
  pmc_test::HostFixture host{pmc_test::ScriptRunner::python};
  pmc_cfg_api::TraceSource source;
};

TEST_F(PmcPythonNamesTest, ADirectoryThatIsNotUtf8IsFoundByPython) {
  load("caf\xE9", "pmc_probe.py", R"(import os


def enable():
    print(os.fsencode(os.path.dirname(os.path.abspath(__file__))).split(b"/")[-1])


def disable():
    pass
)",
       "enable", "disable");
  const qel::Configuration enable = source.getConfig(2);
  ASSERT_NE(pmc_test::onlyScriptTask(enable), nullptr);
  const std::string& message = pmc_test::onlyScriptTask(enable)->message();
  const std::size_t second = message.find('\n') + 1;
  EXPECT_EQ(message.substr(second, message.find('\n', second) - second),
            "sys.path.append(\"" + (dir.path() / "collateral").string() + "/caf\\udce9\")");
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  EXPECT_EQ(run(2), "b'caf\\xe9'\n");
}

TEST_F(PmcPythonNamesTest, NonAsciiModuleAndFunctionNamesAreImportedAndCalled) {
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  // An enable function with an accent, and a disable function named after a soft keyword.
  load("scripts", "d\xC3\xA9j\xC3\xA0.py",
       "def \xC3\xA9t\xC3\xA9():\n"
       R"(    print(ascii(__name__) + " on")


def match():
    print(ascii(__name__) + " off")
)",
       "\xC3\xA9t\xC3\xA9", "match");
  EXPECT_EQ(run(2), "'d\\xe9j\\xe0' on\n");
  EXPECT_EQ(run(1), "'d\\xe9j\\xe0' off\n");
}

// Whatever the bytes of a directory, Python reads its literal back as those very bytes, as it
// encodes a file name when it opens the file.
TEST(PythonStringLiteralTest, PythonReadsTheLiteralBackAsTheSameBytes) {
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  using namespace std::string_literals;
  const std::string paths[] = {
      "/plain/dir",
      "/we\"ird\\dir",
      "/controls\t\n\r\x01\x7F/nul\0byte"s,
      "/caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80",  // é, €, an emoji: UTF-8 as it stands
      "/caf\xE9/\x80/\xFF",                          // stray bytes
      "/\xC0\xAF/\xE0\x80\xAF",                      // overlong forms of '/'
      "/\xED\xA0\x80/\xED\xBF\xBF",                  // surrogates encoded in UTF-8
      "/\xF4\x90\x80\x80",                           // past U+10FFFF
      "/\xE2\x82/\xF0\x9F\x98/\xC3",                 // cut short
      "/\xE2\x82\xE2\x82\xAC",                       // cut short, then whole
  };
  std::string script = "import os\n";
  std::string expected;
  for (const std::string& path : paths) {
    script += "print(os.fsencode(" + pmc_cfg_api::pythonStringLiteral(path) + ").hex())\n";
    static const char digits[] = "0123456789abcdef";
    for (const char c : path) {
      const auto byte = static_cast<unsigned char>(c);
      expected += digits[byte >> 4];
      expected += digits[byte & 0xF];
    }
    expected += "\n";
  }
  qel::CfgMsg task("literal check", "");
  task.setMessage(script);
  std::string message;
  EXPECT_TRUE(qel::PythonConverter().convert(task, &message)) << message;
  EXPECT_EQ(message, expected);
}
#endif
}  // namespace
