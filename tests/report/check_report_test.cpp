// The check report's codec: the paths UTF-8 in the JSON text whatever the system's narrow paths
// are, and the system's narrow paths again when the report is read back; a problem's range and
// edits read back as they were written.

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

TEST(CheckReportCodecTest, ARangeAndItsEditsReadBackAsWritten) {
  pmc_cfg_api::CheckProblem renamed;
  renamed.file = "pmc.xml";
  renamed.line = 2;
  renamed.column = 4;
  renamed.text = "element \"feild\" is ignored";
  renamed.rule = "PMC701";
  renamed.suggestion = "field";
  renamed.replaces = "feild";
  renamed.range = {{2, 4, 30}, {2, 9, 35}};
  renamed.fix = {{{{2, 4, 30}, {2, 9, 35}}, "field"}, {{{3, 5, 52}, {3, 10, 57}}, "field"}};
  pmc_cfg_api::CheckProblem nowhere;
  nowhere.text = "no host API";
  pmc_cfg_api::CheckFindings findings;
  findings.problems = {renamed, nowhere};

  const std::string text = pmc_cfg_api::writeCheckReport(findings);
  EXPECT_NE(text.find("\"replaces\":\"feild\",\"range\":{\"start\":{\"line\":2,\"column\":4,"
                      "\"offset\":30},\"end\":{\"line\":2,\"column\":9,\"offset\":35}},"
                      "\"fix\":[{\"range\":{\"start\":{\"line\":2,"),
            std::string::npos)
      << text;
  pmc_cfg_api::CheckFindings read;
  ASSERT_TRUE(pmc_cfg_api::readCheckReport(text, read));
  ASSERT_EQ(read.problems.size(), 2u);
  const pmc_cfg_api::CheckProblem& back = read.problems[0];
  EXPECT_EQ(back.range.start.offset, 30u);
  EXPECT_EQ(back.range.end.column, 9u);
  ASSERT_EQ(back.fix.size(), 2u);
  EXPECT_EQ(back.fix[1].range.start.line, 3u);
  EXPECT_EQ(back.fix[1].range.start.column, 5u);
  EXPECT_EQ(back.fix[1].range.start.offset, 52u);
  EXPECT_EQ(back.fix[1].range.end.offset, 57u);
  EXPECT_EQ(back.fix[1].text, "field");
  // A problem of no place has neither member, and reads back without them.
  EXPECT_EQ(text.find("\"range\"", text.find("no host API")), std::string::npos) << text;
  EXPECT_EQ(read.problems[1].range.start.line, 0u);
  EXPECT_TRUE(read.problems[1].fix.empty());
}
}  // namespace

namespace {
TEST(CheckReportTextTest, ControlsAReaderWouldObeyAreEscaped) {
  struct Case {
    const char* what;
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain text and other characters as they are", "caf\xC3\xA9 \xE2\x82\xAC",
       "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"quotes, backslashes and C0 as rapidjson writes them", "\"\\\n\t\x01\x1F",
       "\"\\\"\\\\\\n\\t\\u0001\\u001F\""},
      {"DEL",
       "a\x7F"
       "b",
       "\"a\\u007Fb\""},
      {"C1: NEL and an 8-bit CSI", "\xC2\x85\xC2\x9B", "\"\\u0085\\u009B\""},
      {"bidirectional controls",
       "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9",
       "\"\\u061C\\u200E\\u200F\\u202A\\u202E\\u2066\\u2069\""},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"their neighbours as they are", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xC2\xA0",
       "\"\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xC2\xA0\""},
      {"a lone 0x9B byte is no character: U+FFFD", "\x9B", "\"\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pmc_cfg_api::jsonStringOfText(c.text), c.json);
  }
}

TEST(CheckReportTextTest, AReportWritesControlsEscapedAndReadsThemBack) {
  pmc_cfg_api::CheckFindings findings;
  pmc_cfg_api::CheckProblem problem;
  problem.file = "top.xml";
  problem.text =
      "value \"\xE2\x80\xAE"
      "cba\x7F\" is ignored";
  findings.problems.push_back(problem);
  const std::string report = pmc_cfg_api::writeCheckReport(findings);
  EXPECT_NE(report.find("value \\\"\\u202Ecba\\u007F\\\" is ignored"), std::string::npos) << report;
  pmc_cfg_api::CheckFindings read;
  ASSERT_TRUE(pmc_cfg_api::readCheckReport(report, read));
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].text, problem.text);
}
}  // namespace
