// The check report's paths: UTF-8 in the JSON text whatever the system's narrow paths are, and
// the system's narrow paths again when the report is read back.

#include "report/check_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "util/host_path.h"

namespace {
TEST(CheckReportPathTest, NonAsciiPathsAreUtf8InTheTextAndNarrowPathsWhenRead) {
  // "café", "Ünterordner": characters that the ANSI code page of Windows holds, as the system
  // spells them in narrow paths (there one byte each, on POSIX their UTF-8 bytes).
  std::string folder;
  std::string file;
  ASSERT_TRUE(pmc_cfg_api::narrowPath(std::filesystem::u8path("/tmp/caf\xC3\xA9"), folder));
  ASSERT_TRUE(pmc_cfg_api::narrowPath(
      std::filesystem::u8path("/tmp/caf\xC3\xA9/\xC3\x9Cnterordner/pmc.xml"), file));
  pmc_cfg_api::CheckFindings findings;
  findings.file = folder;
  pmc_cfg_api::CheckedSource source;
  source.name = "pmc";
  source.file = file;
  source.script = file;
  pmc_cfg_api::CheckProblem problem;
  problem.file = file;
  problem.line = 1;
  problem.text = "t";
  source.problems.push_back(problem);
  findings.sources.push_back(source);
  findings.problems.push_back(problem);

  const std::string text = pmc_cfg_api::writeCheckReport(findings);
  EXPECT_NE(text.find("caf\xC3\xA9"), std::string::npos) << text;
  EXPECT_NE(text.find("\xC3\x9Cnterordner"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;

  pmc_cfg_api::CheckFindings read;
  ASSERT_TRUE(pmc_cfg_api::readCheckReport(text, read));
  EXPECT_EQ(read.file, folder);
  ASSERT_EQ(read.sources.size(), 1u);
  EXPECT_EQ(read.sources[0].file, file);
  EXPECT_EQ(read.sources[0].script, file);
  ASSERT_EQ(read.sources[0].problems.size(), 1u);
  EXPECT_EQ(read.sources[0].problems[0].file, file);
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].file, file);
}
}  // namespace
