// The PMC source read in check mode: where its findings stand in files of every layout, and
// that reading outside a check collects nothing.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "host/xml_parser.h"
#include "pmc/trace_source.h"
#include "pmc_fixture.h"
#include "support/host_fixture.h"
#include "support/scoped_env.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"
#include "util/findings.h"

namespace {
using pmc_cfg_api::Findings;

// The top-level problems of `findings` (those of no source), each as "LINE: LEVEL: TEXT".
std::vector<std::string> problems(const Findings& findings) {
  // The report is taken through its JSON form, so the rows show what a reader of that JSON would
  // get.
  rapidjson::Document report;
  const std::string json = findings.toJson();
  report.Parse(json.data(), json.size());
  std::vector<std::string> rows;
  // A report of another shape comes back as one row holding the raw JSON, so the comparison in the
  // test fails and shows the text instead of reading a member that is absent.
  if (!report.IsObject() || !report.HasMember("problems")) return {"not a report: " + json};
  for (const rapidjson::Value& problem : report["problems"].GetArray()) {
    const std::string line =
        problem["line"].IsUint() ? std::to_string(problem["line"].GetUint()) : std::string("?");
    rows.push_back(line + ": " + problem["level"].GetString() + ": " + problem["text"].GetString());
  }
  return rows;
}

class PmcCheckModeTest : public testing::Test {
 protected:
  // Initialises a fresh source named "pmc" from `xml` while `findings` is the active check.
  bool initialize(Findings& findings, const std::string& xml, const std::string& file = "pmc.xml") {
    // The check ends with this call, and the source goes with it; what a test can look at
    // afterwards is `findings` alone.
    const pmc_cfg_api::ScopedCheck checking(findings);
    pmc_cfg_api::TraceSource source;
    return source.initialize("pmc", dir.write(file, xml), &host.api);
  }

  pmc_test::ScopedLogSwitches quiet{false, false};
  pmc_test::TempDir dir;
  pmc_test::HostFixture host;
};

TEST_F(PmcCheckModeTest, LinesAreTheFilesWhateverItsLineEndsAndTextBeforeTheElement) {
  struct Case {
    const char* what;
    std::string xml;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"declaration and comment first",
       std::string(pmc_test::xmlDeclaration) + "<!-- a\ncomment -->\n<trace_source name=\"x\"/>\n",
       {"4: error: trace_source is named \"x\", but the source is \"pmc\": the two must be equal"}},
      {"CRLF line ends",
       "<trace_source name=\"pmc\">\r\n\r\n  <register_set name=\"S\"/>\r\n\r\n"
       "  <confg/>\r\n</trace_source>\r\n",
       {"1: error: the source produces nothing, since no configuration sets a PMC field: no "
        "register set holds register \"PMC_CFG\"; no register set holds register "
        "\"PMC_SOFT_STRAP\"",
        "5: warning: element \"confg\" is ignored"}},
      {"text after blank lines",
       pmc_test::registerModeXml("\n\n   stray text\r\n"),
       {"10: warning: text in \"trace_source\" is ignored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Findings findings;
    // The result is left alone, since a file with errors is as welcome here as one that loads.
    initialize(findings, c.xml);
    EXPECT_EQ(problems(findings), c.problems);
  }
}

TEST_F(PmcCheckModeTest, WhatOneFileReadSaysNothingAboutTheNextAtTheSameAddress) {
  // The second file has an element the reading skips where the first has one it reads; its
  // nodes may well lie where the first file's lay.
  Findings findings;
  ASSERT_TRUE(initialize(
      findings, pmc_test::registerModeXml(pmc_test::settingElement("check_halt_cap", "true")),
      "first.xml"));
  ASSERT_TRUE(initialize(findings, pmc_test::registerModeXml("  <confg name=\"check_halt_cap\"/>"),
                         "second.xml"));
  // Both reads report to the same findings, so this single row also shows that the first file
  // added none.
  EXPECT_EQ(problems(findings),
            std::vector<std::string>{"8: warning: element \"confg\" is ignored"});
}

TEST_F(PmcCheckModeTest, OutsideACheckNothingIsCollected) {
  EXPECT_EQ(Findings::active(), nullptr);
  qel::XmlParser parser;
  ASSERT_TRUE(parser.Open(dir.write("pmc.xml", "<trace_source name=\"pmc\"/>")));
  // Without an active check an attribute still reads as usual, and an absent one gives the empty
  // string.
  EXPECT_EQ(pmc_cfg_api::readAttribute(parser.top_node(), "name"), "pmc");
  EXPECT_EQ(pmc_cfg_api::readAttribute(parser.top_node(), "missing"), "");

  Findings findings;
  {
    const pmc_cfg_api::ScopedCheck checking(findings);
    EXPECT_EQ(Findings::active(), &findings);
    Findings inner;
    {
      // Checks nest: the inner one takes over while it lives, and its end brings back the outer
      // one rather than null.
      const pmc_cfg_api::ScopedCheck nested(inner);
      EXPECT_EQ(Findings::active(), &inner);
    }
    EXPECT_EQ(Findings::active(), &findings);
  }
  EXPECT_EQ(Findings::active(), nullptr);
  pmc_cfg_api::TraceSource source;
  // The name "x" is an error that a check would record, as the first test shows; here the call
  // just fails and the ended check stays empty.
  EXPECT_FALSE(
      source.initialize("pmc", dir.write("bad.xml", "<trace_source name=\"x\"/>"), &host.api));
  EXPECT_EQ(findings.toJson(), R"({"file":null,"sources":[],"problems":[]})");
}
}  // namespace
