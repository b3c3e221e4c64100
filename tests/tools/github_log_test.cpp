// The check's findings as GitHub Actions workflow commands: a line per problem with the parts it
// has, and every text escaped as the runner reads it back.
#include "tools/render/github_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using pmc_harness::CheckProblem;
using pmc_harness::CheckReport;

CheckProblem problem(bool error, const std::string& file, std::size_t line, std::size_t column,
                     const std::string& rule, const std::string& text) {
  CheckProblem made;
  made.level = error ? pmc_cfg_api::RuleLevel::error : pmc_cfg_api::RuleLevel::warning;
  made.file = file;
  made.line = line;
  made.column = column;
  made.rule = rule;
  made.text = text;
  return made;
}

std::string asGiven(const std::string& path) { return path; }

TEST(GithubLogTest, WritesALinePerProblemWithTheKnownParts) {
  CheckReport report;
  report.problems.push_back(problem(true, "", 0, 0, "PMC001", "the check cannot run"));
  report.problems.push_back(
      problem(true, "/w/top.xml", 2, 48, "PMC101", "file \"a.xml\" not found"));
  pmc_harness::CheckedSource source;
  source.problems.push_back(problem(false, "/w/pmc.xml", 3, 0, "PMC305", "no field"));
  source.problems.push_back(problem(false, "/w/pmc.xml", 0, 0, "PMC702", "whole file"));
  source.problems.push_back(problem(false, "/w/pmc.xml", 5, 7, "", "no rule"));
  source.problems.push_back(problem(true, "", 0, 0, "", "nothing known"));
  report.sources.push_back(source);

  const auto relative = [](const std::string& path) {
    return path.compare(0, 3, "/w/") == 0 ? path.substr(3) : path;  // as a folder /w prints it
  };
  EXPECT_EQ(pmc_harness::githubLog(report, relative),
            "::error title=PMC001::the check cannot run\n"
            "::error file=top.xml,line=2,col=48,title=PMC101::file \"a.xml\" not found\n"
            "::warning file=pmc.xml,line=3,title=PMC305::no field\n"
            "::warning file=pmc.xml,title=PMC702::whole file\n"
            "::warning file=pmc.xml,line=5,col=7::no rule\n"
            "::error::nothing known\n");
}

TEST(GithubLogTest, ANoteIsANotice) {
  CheckReport report;
  pmc_harness::CheckedSource source;
  source.problems.push_back(problem(false, "pmc.xml", 3, 51, "PMC404", "reserved bits"));
  source.problems.back().level = pmc_cfg_api::RuleLevel::note;
  report.sources.push_back(source);
  EXPECT_EQ(pmc_harness::githubLog(report, [](const std::string& path) { return path; }),
            "::notice file=pmc.xml,line=3,col=51,title=PMC404::reserved bits\n");
}

TEST(GithubLogTest, EscapesTheMessageAndThePropertiesAsGithubReadsThem) {
  struct Case {
    const char* text;
    const char* message;   // as the command's message
    const char* property;  // as the value of a property
  };
  const Case cases[] = {
      {"plain text", "plain text", "plain text"},
      {"", "", ""},
      {"100%", "100%25", "100%25"},
      {"%0A", "%250A", "%250A"},
      {"one\ntwo", "one%0Atwo", "one%0Atwo"},
      {"one\r\ntwo", "one%0D%0Atwo", "one%0D%0Atwo"},
      {"a: b, c", "a: b, c", "a%3A b%2C c"},
      {"C:\\cfg,v2\\top.xml", "C:\\cfg,v2\\top.xml", "C%3A\\cfg%2Cv2\\top.xml"},
      {"::error::x", "::error::x", "%3A%3Aerror%3A%3Ax"},
      {"tab\tand \xC3\xA9", "tab\tand \xC3\xA9", "tab\tand \xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pmc_harness::escapeWorkflowMessage(c.text), c.message);
    EXPECT_EQ(pmc_harness::escapeWorkflowProperty(c.text), c.property);
  }
}

// A file name or a text that would end the command early, or begin another, stays inside its
// own line and part.
TEST(GithubLogTest, KeepsEachProblemOnOneLineWhateverItsTexts) {
  CheckReport report;
  report.problems.push_back(
      problem(false, "dir,line=9/a:b.xml", 1, 2, "PMC7,01", "50% done\n::error::forged"));
  EXPECT_EQ(pmc_harness::githubLog(report, asGiven),
            "::warning file=dir%2Cline=9/a%3Ab.xml,line=1,col=2,title=PMC7%2C01::50%25 "
            "done%0A::error::forged\n");
}

TEST(GithubLogTest, WritesNothingForAReportWithoutProblems) {
  CheckReport report;
  report.sources.emplace_back();
  EXPECT_EQ(pmc_harness::githubLog(report, asGiven), "");
}
}  // namespace
