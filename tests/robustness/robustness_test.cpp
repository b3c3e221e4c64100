// Cases of what the sanitizer build, valgrind and the fuzz targets found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "host/xml_parser.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/host_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {
#if !defined(_WIN32)
// Reading a device or a pipe as XML would not end: /dev/zero grows the text until memory runs
// out, and a pipe without a writer blocks the open.
TEST(XmlFileTest, OnlyARegularFileIsRead) {
  pmc_test::TempDir dir;
  const std::filesystem::path pipe = dir.path() / "pipe.xml";
  const std::filesystem::path link = dir.path() / "zero.xml";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::error_code error;
  std::filesystem::create_symlink("/dev/zero", link, error);
  ASSERT_FALSE(error);
  const std::string fine = dir.write("fine.xml", "<trace_source name=\"pmc\"/>");

  struct Case {
    const char* what;
    std::string path;
    bool opens;
  };
  const Case cases[] = {
      {"regular file", fine, true},   {"directory", dir.path().string(), false},
      {"device", "/dev/zero", false}, {"link to a device", link.string(), false},
      {"pipe", pipe.string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qel::XmlParser parser;
    EXPECT_EQ(parser.Open(c.path), c.opens);
    EXPECT_EQ(static_cast<bool>(parser.top_node()), c.opens);
  }
}

// A top-level file may name any path as a source's file; a device fails that source like a
// missing file, at once.
TEST(XmlFileTest, ASourceFileThatIsADeviceFailsInitialisation) {
  pmc_test::TempDir dir;
  dir.write("bin/keep", "");
  dir.write("config/trace_sources.xml",
            R"(<trace_sources><trace_source instanceName="pmc" configPath="zero.xml"/>
               </trace_sources>)");
  std::error_code error;
  std::filesystem::create_symlink("/dev/zero", dir.path() / "config" / "zero.xml", error);
  ASSERT_FALSE(error);
  pmc_test::HostFixture host;
  pmc_test::ScopedLogSwitches switches(true, true);
  pmc_test::LogCapture log;

  std::string baseDir = (dir.path() / "bin").string() + "/";
  pmc_cfg_api::TraceSourceConfigApi api(baseDir, "config", "trace_sources.xml");
  api.setZephalonApi(&host.api);
  EXPECT_FALSE(api.initialize());

  std::replace(baseDir.begin(), baseDir.end(), '/', '\\');
  EXPECT_TRUE(log.contains("[pmc] Unable to initialize - couldn't open/parse input file: " +
                           baseDir + "\\..\\config\\zero.xml\n"));
  EXPECT_EQ(api.getApiState(), R"({"sources":[]})");
}
#endif
}  // namespace
