// The check's findings as a Checkstyle XML report: valid against the schema of the format
// (checkstyle.xsd, written from Checkstyle's documentation of its report, checked with xmllint),
// and read back by an XML parser as a consumer reads it: files, lines, columns, severities,
// messages and sources, every text exact.
#include "tools/render/checkstyle_log.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "pmc_cfg_api/version.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"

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

// The paths as a current folder /w prints them; displayPath's own test holds the rule.
std::string relative(const std::string& path) {
  return path.compare(0, 3, "/w/") == 0 ? path.substr(3) : path;
}

// xmllint's verdict on `log` against the schema: empty when it is valid, else what it said.
std::string schemaErrors(const std::string& log) {
  const std::string xmllint = PMC_XMLLINT;
  if (xmllint.empty()) return "";
  pmc_test::TempDir dir;
  const std::string file = dir.write("checkstyle.xml", log);
  const std::string errors = (dir.path() / "errors.txt").string();
  const pmc_test::ShellRun run =
      pmc_test::runShellCommand("\"" + xmllint + "\" --nonet --noout --schema \"" +
                                    PMC_CHECKSTYLE_XSD + "\" \"" + file + "\" 2>\"" + errors + "\"",
                                errors);
  return run.status == 0 ? std::string()
                         : "xmllint " + std::to_string(run.status) + ": " + run.errors;
}

// The report as a consumer reads it: per file "NAME" and per error
// "LINE|COLUMN|SEVERITY|SOURCE|MESSAGE", COLUMN "-" when the attribute is missing.
std::vector<std::string> readBack(const std::string& log) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_string(log.c_str());
  EXPECT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << ":\n" << log;
  std::vector<std::string> rows;
  for (const pugi::xml_node& file : document.child("checkstyle").children("file")) {
    rows.push_back(std::string("file ") + file.attribute("name").value());
    for (const pugi::xml_node& error : file.children("error")) {
      const pugi::xml_attribute column = error.attribute("column");
      rows.push_back(std::string(error.attribute("line").value()) + "|" +
                     (column ? column.value() : "-") + "|" + error.attribute("severity").value() +
                     "|" + error.attribute("source").value() + "|" +
                     error.attribute("message").value());
    }
  }
  return rows;
}

TEST(CheckstyleLogTest, GroupsTheProblemsByFileAndValidates) {
  CheckReport report;
  report.problems.push_back(problem(true, "/w/top.xml", 2, 48, "PMC101", "file not found"));
  pmc_harness::CheckedSource pmc;
  pmc.problems.push_back(problem(true, "/w/pmc.xml", 1, 2, "PMC303", "nothing to configure"));
  pmc.problems.push_back(problem(false, "/w/pmc.xml", 0, 0, "PMC305", "of the whole file"));
  pmc_harness::CheckedSource other;
  other.problems.push_back(problem(false, "/elsewhere/o.xml", 4, 0, "PMC702", "no column"));
  other.problems.push_back(problem(false, "/w/pmc.xml", 7, 3, "", "no rule"));
  report.sources.push_back(pmc);
  report.sources.push_back(other);

  const std::string log = pmc_harness::checkstyleLog(report, relative);
  EXPECT_EQ(log.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << log;
  EXPECT_NE(log.find(std::string("<checkstyle version=\"") + PMC_CFG_API_VERSION_TEXT + "\">"),
            std::string::npos)
      << log;
  EXPECT_EQ(schemaErrors(log), "");
  EXPECT_EQ(readBack(log), (std::vector<std::string>{
                               "file top.xml",
                               "2|48|error|pmc.PMC101|file not found",
                               "file pmc.xml",
                               "1|2|error|pmc.PMC303|nothing to configure",
                               "1|-|warning|pmc.PMC305|of the whole file",
                               "7|3|warning|pmc|no rule",
                               "file /elsewhere/o.xml",
                               "4|-|warning|pmc.PMC702|no column",
                           }));
}

// A consumer that counts errors must still count one of no file, the check that could not run.
TEST(CheckstyleLogTest, ANoteIsInfo) {
  CheckReport report;
  pmc_harness::CheckedSource source;
  source.problems.push_back(problem(false, "pmc.xml", 3, 51, "PMC404", "reserved bits"));
  source.problems.back().level = pmc_cfg_api::RuleLevel::note;
  report.sources.push_back(source);
  const std::string log =
      pmc_harness::checkstyleLog(report, [](const std::string& path) { return path; });
  EXPECT_EQ(schemaErrors(log), "");
  EXPECT_EQ(readBack(log),
            (std::vector<std::string>{"file pmc.xml", "3|51|info|pmc.PMC404|reserved bits"}));
}

TEST(CheckstyleLogTest, KeepsAProblemOfNoFileInAFileNamedEmpty) {
  const std::string log =
      pmc_harness::checkstyleLog(CheckReport::unavailable("the plug-in has no check"), relative);
  EXPECT_EQ(schemaErrors(log), "");
  const std::vector<std::string> rows = readBack(log);
  ASSERT_EQ(rows.size(), 2u) << log;
  EXPECT_EQ(rows[0], "file ");
  EXPECT_EQ(rows[1].rfind("1|-|error|pmc.PMC001|", 0), 0u) << rows[1];
}

// The schema holds what consumers rely on, so that its verdict on the logs above means something.
TEST(CheckstyleLogTest, SchemaRefusesWhatConsumersCannotRead) {
  if (std::string(PMC_XMLLINT).empty()) GTEST_SKIP() << "no xmllint";
  const char* const refused[] = {
      R"(<checkstyle version="1"><file name="a"><error column="1" severity="error" message="m" source="s"/></file></checkstyle>)",
      R"(<checkstyle version="1"><file name="a"><error line="0" severity="error" message="m" source="s"/></file></checkstyle>)",
      R"(<checkstyle version="1"><file name="a"><error line="1" severity="fatal" message="m" source="s"/></file></checkstyle>)",
      R"(<checkstyle version="1"><file name="a"/><file name="a"/></checkstyle>)",
      R"(<checkstyle version="1"><error line="1" severity="error" message="m" source="s"/></checkstyle>)",
      R"(<checkstyle><file name="a"/></checkstyle>)",
  };
  for (const char* log : refused) {
    SCOPED_TRACE(log);
    EXPECT_NE(schemaErrors(log), "");
  }
  EXPECT_EQ(
      schemaErrors(
          R"(<checkstyle version="1"><file name="a"><error line="1" severity="info" message="m" source="s"/><exception>trace</exception></file></checkstyle>)"),
      "");
}

TEST(CheckstyleLogTest, AReportWithoutProblemsHasNoFiles) {
  const std::string log = pmc_harness::checkstyleLog(CheckReport(), relative);
  EXPECT_EQ(schemaErrors(log), "");
  EXPECT_EQ(readBack(log), std::vector<std::string>());
}

// The texts of files and messages come from users' files and may hold any bytes: markup
// characters come back exact, and what XML 1.0 cannot hold comes back in a form it can.
TEST(CheckstyleLogTest, WritesEveryTextSoThatItReadsBack) {
  struct Case {
    const char* text;
    const char* readBack;
  };
  const Case cases[] = {
      {"value \"<&>\" isn't 'x'", "value \"<&>\" isn't 'x'"},
      {"]]> and &amp;", "]]> and &amp;"},
      {"one\ntwo\tthree", "one\ntwo\tthree"},
      {"caf\xC3\xA9 \xE5\x90\xAF", "caf\xC3\xA9 \xE5\x90\xAF"},
      {"bell\x07 and escape\x1B[2J", "bell\\x07 and escape\\x1b[2J"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"not a character \xEF\xBF\xBE", "not a character \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CheckReport report;
    report.problems.push_back(problem(false, std::string("/w/") + c.text, 1, 1, "PMC703", c.text));
    const std::string log = pmc_harness::checkstyleLog(report, relative);
    EXPECT_EQ(schemaErrors(log), "");
    EXPECT_EQ(readBack(log),
              (std::vector<std::string>{std::string("file ") + c.readBack,
                                        std::string("1|1|warning|pmc.PMC703|") + c.readBack}));
  }
}
}  // namespace
