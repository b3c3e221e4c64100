// The plug-in's two file modes, run from the real executable's directory: directory mode joins
// <executable directory>\..\<configuration directory> with backslashes, and collateral mode
// without a central collateral manager searches <executable directory>\..\targets\test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "host/cfg_task.h"
#include "host/collateral_manager.h"
#include "host/configuration.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/host_fixture.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "util/collateral_lookup.h"
#include "util/executable_directory.h"

namespace {
using pmc_cfg_api::TraceSourceConfigApi;

constexpr const char* filePathTag = "[pmc_cfg_api] File path: ";
constexpr const char* openError = "[pmc_cfg_api] Unable to initialize - couldn't open input file: ";

// The bodies of the captured lines that carry `tag`, each from the tag on, without the newline.
std::vector<std::string> taggedBodies(const pmc_test::LogCapture& capture, const std::string& tag) {
  std::vector<std::string> bodies;
  for (const pmc_test::LogLine& line : capture.lines()) {
    const std::size_t start = line.text.find(tag);
    if (start == std::string::npos) continue;
    std::string body = line.text.substr(start);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    bodies.push_back(body);
  }
  return bodies;
}

using pmc_test::request;

std::string getData(TraceSourceConfigApi* api, const std::string& name) {
  std::string answer;
  getSourceConfigApiResponse(api, request("get-data", R"({"name":")" + name + "\"}"), answer);
  return answer;
}

// Frees the object through the entry point, as the host does.
struct EntryPointDelete {
  void operator()(TraceSourceConfigApi* api) const { deleteSourceConfigApi(api); }
};
using ApiHandle = std::unique_ptr<TraceSourceConfigApi, EntryPointDelete>;

// A folder of its own next to the executable's directory, that is, below
// <executable directory>\.., removed with everything in it.
class SiblingDir {
 public:
  SiblingDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    name = "windows_test_" + std::to_string(random());
    std::filesystem::create_directories(root());
  }
  ~SiblingDir() {
    std::error_code error;
    std::filesystem::remove_all(root(), error);
  }
  SiblingDir(const SiblingDir&) = delete;
  SiblingDir& operator=(const SiblingDir&) = delete;

  std::filesystem::path root() const {
    return std::filesystem::path(PMC_TEST_EXECUTABLE_DIR).parent_path() / name;
  }
  void write(const std::string& relativePath, const std::string& text) const {
    const std::filesystem::path path = root() / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string name;
};

class FileModesTest : public ::testing::Test {
 protected:
  void SetUp() override { QEL::SHARED::CentralCollateralManager::setInstance(nullptr); }

  ApiHandle create(const std::string& configDir, const std::string& configFile) {
    ApiHandle api(createSourceConfigApi({configDir, configFile}));
    setupSourceConfigApiDependency(api.get(), &host.api, "qel::ZephalonApi");
    return api;
  }

  const std::string executableDirectory = pmc_cfg_api::getExecutableDirectory();
  const pmc_test::ScopedLogSwitches apiOnly{true, false};
  pmc_test::HostFixture host{pmc_test::ScriptRunner::python};
};

TEST_F(FileModesTest, DirectoryModeJoinsWithBackslashesAndTheFilesOpen) {
  const SiblingDir sibling;
  sibling.write("nested/top.xml", R"(<trace_sources>
  <trace_source instanceName="pmc" configPath="pmc.xml"/></trace_sources>)");
  sibling.write("nested/sub/top.xml", R"(<trace_sources>
  <trace_source instanceName="pmc" configPath="sub/pmc.xml"/></trace_sources>)");
  const std::string source = R"(<trace_source name="pmc"><register_set name="PMC_MMIO">
  <register name="PMC_CFG" offset="0x18"><field name="EN_DBG_MSG" lsb="20"/></register>
</register_set></trace_source>)";
  sibling.write("nested/pmc.xml", source);
  sibling.write("nested/sub/pmc.xml", source);

  struct Case {
    std::string configDir;
    std::string configFile;
    std::string path;  // after the executable's directory, which ends with a backslash
    std::string source;
  };
  const Case cases[] = {
      // The bundled examples in <build>/config.
      {"config", "trace_sources.xml", "\\..\\config\\trace_sources.xml", "pmc_script"},
      // Forward slashes in the directory become backslashes; in the file name they stay.
      {sibling.name + "/nested", "top.xml", "\\..\\" + sibling.name + "\\nested\\top.xml", "pmc"},
      {sibling.name + "\\nested", "sub/top.xml", "\\..\\" + sibling.name + "\\nested\\sub/top.xml",
       "pmc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configDir + " " + c.configFile);
    const pmc_test::LogCapture capture;
    const ApiHandle api = create(c.configDir, c.configFile);
    EXPECT_EQ(taggedBodies(capture, filePathTag),
              std::vector<std::string>{filePathTag + executableDirectory + c.path});
    EXPECT_TRUE(initSourceConfigApi(api.get()));
    EXPECT_EQ(getData(api.get(), c.source),
              R"({"name":")" + c.source + R"(","enabled":0,"panelEnabled":0})");
  }
}

TEST_F(FileModesTest, DirectoryModeNamesTheJoinedPathWhenNothingIsThere) {
  const pmc_test::LogCapture capture;
  const ApiHandle api = create("no_such_directory", "trace_sources.xml");
  EXPECT_FALSE(initSourceConfigApi(api.get()));
  EXPECT_EQ(taggedBodies(capture, openError),
            std::vector<std::string>{openError + executableDirectory +
                                     "\\..\\no_such_directory\\trace_sources.xml"});
}

TEST_F(FileModesTest, CollateralFallbackSearchesTheTestTargetBelowTheExecutablesParent) {
  const std::string root = executableDirectory + "\\..\\targets\\test\\";
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"trace_sources.xml", root + "trace_sources.xml"},
      {"pmc_trace.py", root + "pmc_trace.py"},
      {"no_such_file.xml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pmc_cfg_api::locateCollateralFile(c.name);
    EXPECT_EQ(path, c.path);
    std::error_code error;
    if (!path.empty()) {
      EXPECT_TRUE(std::filesystem::is_regular_file(path, error));
    }
  }
}

TEST_F(FileModesTest, CollateralModeScriptAddsItsWindowsDirectoryAsAnEscapedLiteral) {
  const ApiHandle api = create("", "trace_sources.xml");
  ASSERT_TRUE(initSourceConfigApi(api.get()));
  std::string answer;
  getSourceConfigApiResponse(
      api.get(), request("update", R"({"name":"pmc_script","enabled":1,"panelEnabled":1})"),
      answer);
  ASSERT_EQ(answer, "OK");

  std::string literal;  // the directory as a Python string literal: every backslash doubled
  for (const char c : executableDirectory + "\\..\\targets\\test") {
    literal += c;
    if (c == '\\') literal += '\\';
  }
  std::vector<std::string> scripts;
  const qel::Configuration configuration = api->getConfig(2);
  for (const qel::Configuration& nested : configuration.configurations()) {
    for (qel::CfgTask* task : nested.cfg_tasks()) {
      if (const auto* script = dynamic_cast<const qel::CfgMsg*>(task)) {
        scripts.push_back(script->message());
      }
    }
  }
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].substr(0, scripts[0].find("if ")),
            "import sys\nsys.path.append(\"" + literal + "\")\n");
}
}  // namespace
