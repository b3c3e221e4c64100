// The check of the configuration files as a whole: every problem of a file in one run, each at
// its own line and column; the bounds on what one file can report; the error at which
// initialisation stops; files that several sources name; files that are not what they seem.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "checked_tree.h"
#include "support/source_xml.h"

namespace pmc_config_test {
namespace {
using pmc_test::scriptElement;
using pmc_test::settingElement;
using pmc_test::sourceXml;
using pmc_test::topLevelXml;

const std::string onePmc = topLevelXml({{"pmc", "pmc.xml"}});

using pmc_test::pmcRegisters;

struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> rows;
};

void expectRows(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedTree tree;
    tree.write(c.files);
    EXPECT_EQ(tree.rows(), c.rows);
  }
}

TEST(CheckTest, EveryProblemOfAFileIsFoundInOneRunAtItsOwnLineAndColumn) {
  expectRows({
      {"seven mistakes",
       {{"top.xml", onePmc},
        {"pmc.xml",
         "<trace_source name=\"pmc\">\n"
         "  <register_set name=\"PMC_MMIO\" valid=\"yes\">\n"
         "    <register name=\"PMC_CFG\" offset=\"0x18\" value=\"0x0\" rmw_msk=\"0xFFFFFFFF\" "
         "command=\"wrte\">\n"
         "      <feild name=\"EN_DBG_MSG\" lsb=\"32\" width=\"1\"/>\n"
         "    </register>\n"
         "  </register_set>\n"
         "  <config name=\"check_halt_cap\" value=\"yes\"/>\n"
         "  <config name=\"halt_cap_warn\" value=\"x\"/>\n"
         "</trace_source>\n"}},
       {"pmc|warning|pmc.xml:2:40|register_set \"PMC_MMIO\" left out: valid \"yes\" is not a "
        "number from 0 to 0xFFFFFFFF",
        "pmc|warning|pmc.xml:3:56|attribute \"rmw_msk\" of \"register\" is ignored (did you mean "
        "\"rmw_mask\"?)",
        "pmc|warning|pmc.xml:3:86|register \"PMC_CFG\" left out: command \"wrte\" is neither "
        "write nor read (did you mean \"write\"?)",
        "pmc|warning|pmc.xml:4:8|element \"feild\" is ignored (did you mean \"field\"?)",
        "pmc|warning|pmc.xml:4:37|field \"EN_DBG_MSG\": lsb \"32\" is not a number from 0 to 31",
        "pmc|error|pmc.xml:1:2|no register sets and no complete script element (one with "
        "\"name\", \"enable_func\" and \"disable_func\"), so the source has nothing to configure",
        "pmc|warning|pmc.xml:7:40|config \"check_halt_cap\": value \"yes\" is neither \"true\" "
        "nor \"false\", so it is ignored",
        "pmc|warning|pmc.xml:8:17|config \"halt_cap_warn\" is not a setting of this source, so it "
        "is ignored"}},
      {"a misspelt required attribute is named beside its consequence",
       {{"top.xml", onePmc},
        {"pmc_trace.py", ""},
        {"pmc.xml", sourceXml("pmc",
                              "  <script name=\"pmc_trace.py\" enable_fnc=\"on\" "
                              "disable_func=\"off\"/>\n")}},
       {"pmc|warning|pmc.xml:2:31|attribute \"enable_fnc\" of \"script\" is ignored (did you mean "
        "\"enable_func\"?)",
        "pmc|warning|pmc.xml:2:4|script element is skipped: it needs a non-empty \"enable_func\"",
        "pmc|error|pmc.xml:1:2|no register sets and no complete script element (one with "
        "\"name\", \"enable_func\" and \"disable_func\"), so the source has nothing to "
        "configure"}},
      {"a field's problem at the field, and a misspelt lsb",
       {{"top.xml", onePmc},
        {"pmc.xml", sourceXml("pmc",
                              "  <register_set name=\"S\">\n"
                              "    <register name=\"PMC_CFG\">\n"
                              "      <field name=\"EN_DBG_MSG\" lbs=\"20\"/>\n"
                              "    </register>\n"
                              "  </register_set>\n")}},
       {"pmc|warning|pmc.xml:4:32|attribute \"lbs\" of \"field\" is ignored (did you mean "
        "\"lsb\"?)",
        "pmc|warning|pmc.xml:4:8|register \"PMC_CFG\" left out: field \"EN_DBG_MSG\" has no lsb",
        "pmc|error|pmc.xml:1:2|the source produces nothing, since no configuration sets a PMC "
        "field: no register set holds register \"PMC_CFG\"; no register set holds register "
        "\"PMC_SOFT_STRAP\""}},
      {"both bad function names",
       {{"top.xml", onePmc},
        {"pmc_trace.py", ""},
        {"pmc.xml", sourceXml("pmc", scriptElement("pmc_trace.py", "en-able", "class"))}},
       {"pmc|error|pmc.xml:2:44|enable_func \"en-able\" is not a Python identifier",
        "pmc|error|pmc.xml:2:67|disable_func \"class\" is not a Python identifier"}},
      {"settings the schema refuses: twice, or without a value",
       {{"top.xml", onePmc},
        {"pmc.xml", sourceXml("pmc", pmcRegisters + settingElement("check_halt_cap", "true") +
                                         "  <config name=\"halt_cap_warn_msg\"/>\n" +
                                         settingElement("check_halt_cap", "False"))}},
       {"pmc|warning|pmc.xml:7:4|config \"halt_cap_warn_msg\" has no \"value\", so its text "
        "becomes empty",
        "pmc|warning|pmc.xml:8:4|config \"check_halt_cap\" is given again: it overrides the one "
        "on line 6"}},
      {"misspelt names of every kind",
       {{"top.xml",
         "<trace_sources>\n"
         "  <trace_sorce instanceName=\"x\"/>\n"
         "  <trace_source instanceName=\"pmc\" configPath=\"pmc.xml\" Type=\"pmc\"/>\n"
         "</trace_sources>\n"},
        {"pmc.xml", sourceXml("pmc", pmcRegisters + "  <Config name=\"check_halt_cap\"/>\n" +
                                         settingElement("check_halt_cpa", "true"))}},
       {"|warning|top.xml:2:4|element \"trace_sorce\" is ignored (did you mean \"trace_source\"?)",
        "|warning|top.xml:3:57|attribute \"Type\" of \"trace_source\" is ignored (did you mean "
        "\"type\"?)",
        "pmc|warning|pmc.xml:6:4|element \"Config\" is ignored (did you mean \"config\"?)",
        "pmc|warning|pmc.xml:7:17|config \"check_halt_cpa\" is not a setting of this source, so it "
        "is ignored (did you mean \"check_halt_cap\"?)"}},
  });
}

TEST(CheckTest, ASuggestionNamesTheTextItWouldReplaceWhereItStands) {
  CheckedTree tree;
  tree.write({{"top.xml", onePmc},
              {"pmc.xml", sourceXml("pmc", pmcRegisters + "  <confg name=\"check_halt_cap\"/>\n" +
                                               settingElement("check_halt_cap", "ture") +
                                               settingElement("halt_cap_warn_mgs", "x"))}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  ASSERT_EQ(findings.sources.size(), 1u);
  std::vector<std::string> suggested;
  for (const pmc_cfg_api::CheckProblem& problem : findings.sources[0].problems) {
    suggested.push_back(std::to_string(problem.line) + ":" + std::to_string(problem.column) + " " +
                        problem.replaces + " -> " + problem.suggestion);
  }
  EXPECT_EQ(suggested, (std::vector<std::string>{"6:4 confg -> config", "7:40 ture -> true",
                                                 "8:17 halt_cap_warn_mgs -> halt_cap_warn_msg"}));
}

TEST(CheckTest, ColumnsCountCharactersOnLinesEndedAnyWay) {
  const std::string wrongName = "<trace_source name=\"x\"/>";
  const struct {
    const char* what;
    std::string file;
    std::string row;
  } cases[] = {
      {"declaration and comment first",
       std::string(pmc_test::xmlDeclaration) + "<!-- a\ncomment -->\n" + wrongName, "4:21"},
      {"CRLF", "<!-- a -->\r\n\r\n  " + wrongName, "3:23"},
      {"lone CR", "<!-- a -->\r\r  " + wrongName, "3:23"},
      {"a byte order mark", "\xEF\xBB\xBF" + wrongName, "1:21"},
      {"two-byte characters before", "<!-- \xC3\xA9\xC3\xA9 -->" + wrongName, "1:32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedTree tree;
    tree.write({{"top.xml", onePmc}, {"pmc.xml", c.file}});
    const std::vector<std::string> rows = tree.rows();
    const std::string named = "pmc|error|pmc.xml:" + c.row +
                              "|trace_source is named \"x\", but the source is \"pmc\": the two "
                              "must be equal";
    EXPECT_NE(std::find(rows.begin(), rows.end(), named), rows.end())
        << testing::PrintToString(rows);
  }
}

// An editor's unsaved texts are read in place of the files they name, however the path is
// spelt; every other file comes from disk.
TEST(CheckTest, TextsInPlaceOfFilesChangeWhatTheyNameAndNothingElse) {
  const std::string twoPmcs = topLevelXml({{"pmc", "pmc.xml"}, {"pmc2", "pmc2.xml"}});
  const std::string misnamed = sourceXml("x", pmcRegisters);
  const std::string misnamedRow =
      "pmc|error|pmc.xml:1:21|trace_source is named \"x\", but the source is \"pmc\": the two "
      "must be equal";
  const std::string brokenRow =
      "pmc2|error|pmc2.xml:1:7|XML does not parse: Error parsing "
      "start element tag";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> texts;  // paths below the tree
    std::vector<std::string> rows;
  } cases[] = {
      {"none: both from disk", {}, {misnamedRow, brokenRow}},
      {"the broken file's text mends it",
       {{"pmc2.xml", sourceXml("pmc2", pmcRegisters)}},
       {misnamedRow}},
      {"a path spelt another way names the same file",
       {{"sub/../pmc.xml", sourceXml("pmc", pmcRegisters)}},
       {brokenRow}},
      {"the later of two texts for one file wins",
       {{"pmc.xml", sourceXml("pmc", pmcRegisters)}, {"./pmc.xml", misnamed}},
       {misnamedRow, brokenRow}},
      {"a text of the top-level file lists other sources",
       {{"top.xml", topLevelXml({{"pmc2", "pmc2.xml"}})}},
       {brokenRow}},
      {"a file that is only a text is read too",
       {{"top.xml", topLevelXml({{"pmc", "new.xml"}})}, {"new.xml", misnamed}},
       {"pmc|error|new.xml:1:21|trace_source is named \"x\", but the source is \"pmc\": the two "
        "must be equal"}},
      {"a text of a file no source names changes nothing",
       {{"other.xml", "<broken"}},
       {misnamedRow, brokenRow}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedTree tree;
    tree.write({{"top.xml", twoPmcs}, {"pmc.xml", misnamed}, {"pmc2.xml", "<broken"}});
    CheckedTree::Texts texts;
    for (const auto& [path, text] : c.texts)
      texts.emplace_back((tree.dir.path() / path).string(), text);
    EXPECT_EQ(tree.rows(true, &texts), c.rows);
  }
}

TEST(CheckTest, AFileReportsAtMostOneHundredProblemsOfAKindAndCountsTheRest) {
  // Junk attributes on one element, as many as make a quadratic walk take minutes.
  std::string junk;
  for (int i = 0; i < 30000; ++i) junk += " junk" + std::to_string(i) + "=\"1\"";
  CheckedTree tree;
  tree.write(
      {{"top.xml", "<trace_sources>\n  <trace_source instanceName=\"pmc\" configPath=\"pmc.xml\"" +
                       junk + "/>\n</trace_sources>\n"},
       {"pmc.xml", sourceXml("pmc", pmcRegisters)}});
  const std::vector<std::string> rows = tree.rows();
  ASSERT_EQ(rows.size(), 101u);
  EXPECT_EQ(rows[0], "|warning|top.xml:2:57|attribute \"junk0\" of \"trace_source\" is ignored");
  EXPECT_EQ(rows[100], "|warning|top.xml:0:0|29900 more problems of this kind in this file");
}

TEST(CheckTest, ProblemsPastTheCapOnOneLongLineAreCountedNotPlaced) {
  // One minified line of ignored elements and texts, as many as make placing each from the
  // line's start take most of an hour.
  std::string line = "<trace_source name=\"pmc\"><register_set name=\"PMC_MMIO\">";
  for (int i = 0; i < 400000; ++i) line += "<extra/>";
  line += "<register name=\"PMC_CFG\" offset=\"0x18\"><field name=\"EN_DBG_MSG\" lsb=\"20\"/>";
  line += "</register><register name=\"PMC_SOFT_STRAP\" offset=\"0x40\">";
  line += "<field name=\"STH_DBG_MSG_EN\" lsb=\"1\"/></register></register_set></trace_source>\n";
  CheckedTree tree;
  tree.write({{"top.xml", onePmc}, {"pmc.xml", line}});
  const std::vector<std::string> rows = tree.rows();
  ASSERT_EQ(rows.size(), 101u);
  EXPECT_EQ(rows[0], "pmc|warning|pmc.xml:1:57|element \"extra\" is ignored");
  EXPECT_EQ(rows[99], "pmc|warning|pmc.xml:1:849|element \"extra\" is ignored");
  EXPECT_EQ(rows[100], "pmc|warning|pmc.xml:0:0|399900 more problems of this kind in this file");
}

// A sanitizer's own memory would be counted in a process's peak.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PMC_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define PMC_TEST_SANITIZED 1
#endif
#endif

#if !defined(_WIN32) && !defined(PMC_TEST_SANITIZED)
TEST(CheckTest, AFileOfLineFeedsCostsASmallMultipleOfItsSize) {
  // 64 MB of line feeds between two elements; the check's peak is at most four times that
  // (each test runs in a process of its own, whose peak this is).
  constexpr std::size_t size = 64u << 20;
  std::string text = "<trace_source name=\"pmc\">";
  text.append(size, '\n');
  text += pmcRegisters + "<extra/></trace_source>\n";
  CheckedTree tree;
  tree.write({{"top.xml", onePmc}, {"pmc.xml", text}});
  text = std::string();
  const std::vector<std::string> rows = tree.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind("pmc|warning|pmc.xml:67108", 0), 0u) << rows[0];
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(static_cast<std::size_t>(usage.ru_maxrss) * 1024, 4 * size);
}
#endif

TEST(CheckTest, AFileThatSeveralSourcesNameIsReadOnceAndItsProblemsSaidOnce) {
  CheckedTree tree;
  std::vector<pmc_test::ListedSource> listed;
  for (int i = 0; i < 20000; ++i) listed.push_back({i % 2 == 0 ? "pmc" : "other", "pmc.xml"});
  listed.push_back({"gone", "missing.xml"});
  listed.push_back({"gone2", "missing.xml"});
  tree.write(
      {{"top.xml", topLevelXml(listed)},
       {"pmc.xml", sourceXml("pmc", pmcRegisters + settingElement("check_halt_cap", "no"))}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  ASSERT_EQ(findings.sources.size(), 20002u);
  // The file's own warning once, the name that is wrong for "other" once, the sources that
  // repeat a name counted past the cap of their kind.
  EXPECT_EQ(findings.sources[0].problems.size(), 1u);
  EXPECT_EQ(findings.sources[1].problems.size(), 1u);
  EXPECT_EQ(CheckedTree::row(findings.sources[1].problems[0], "other"),
            "other|error|pmc.xml:1:21|trace_source is named \"pmc\", but the source is \"other\": "
            "the two must be equal");
  EXPECT_EQ(findings.sources[2].problems.size(), 1u);  // "pmc" again: its name is taken
  std::size_t problems = 0;
  for (const pmc_cfg_api::CheckedSource& source : findings.sources) {
    problems += source.problems.size();
    EXPECT_EQ(source.mode, source.name.rfind("gone", 0) == 0 ? "" : "register");
  }
  EXPECT_EQ(problems, 103u);  // besides those three: 100 taken names, the missing file once
  ASSERT_EQ(findings.problems.size(), 1u);
  EXPECT_EQ(findings.problems[0].text, "9899 more problems of this kind in this file");
}
// Whether a source's initialisation would stop, and at which of its problems, as "SOURCE|TEXT".
std::vector<std::string> stops(const pmc_cfg_api::CheckFindings& findings) {
  std::vector<std::string> rows;
  for (const pmc_cfg_api::CheckProblem& problem : findings.problems) {
    if (problem.stops) rows.push_back("|" + problem.text);
  }
  for (const pmc_cfg_api::CheckedSource& source : findings.sources) {
    for (const pmc_cfg_api::CheckProblem& problem : source.problems) {
      if (problem.stops) rows.push_back(source.name + "|" + problem.text);
    }
  }
  return rows;
}

TEST(CheckTest, EachSourceMarksTheErrorItsInitialisationStopsAt) {
  CheckedTree tree;
  tree.write({{"top.xml",
               topLevelXml(
                   {{"quiet", "quiet.xml"}, {"pmc", "pmc.xml"}, {"named", "named.xml"}, {"", ""}})},
              // An error that initialisation passes: the source produces nothing.
              {"quiet.xml", sourceXml("quiet", "  <register_set name=\"S\"/>\n")},
              // Not found, then a bad function name, which initialisation never reaches.
              {"pmc.xml", sourceXml("pmc", scriptElement("missing.py", "on", "class"))},
              // A wrong name before a missing script.
              {"named.xml", sourceXml("other", scriptElement("missing.py", "on", "off"))}});
  EXPECT_EQ(stops(tree.check()),
            (std::vector<std::string>{"pmc|script \"missing.py\" not found",
                                      "named|trace_source is named \"other\", but the source is "
                                      "\"named\": the two must be equal",
                                      "pmc|trace_source has no \"configPath\""}));
  // Without a host API object every source stops before its file.
  const std::vector<std::string> unhosted = stops(tree.check(false));
  ASSERT_EQ(unhosted.size(), 4u);
  EXPECT_EQ(unhosted[0].rfind("quiet|no host API object was handed over", 0), 0u) << unhosted[0];

  tree.write({{"top.xml", "<trace_sources><trace_source"}});
  EXPECT_EQ(stops(tree.check()),
            std::vector<std::string>{"|XML does not parse: Error parsing start element tag"});
}

TEST(CheckTest, NamesThatAreNotFoundSuggestTheFileTheyMostLikelyMean) {
  CheckedTree tree;
  tree.write({{"top.xml", topLevelXml({{"pmc", "sub/pmc_reg.xml"}})},
              {"sub/pmc_regs.xml", ""},
              {"sub/pmc_rag.xml", ""},
              {"sub/PMC_REG.XML.bak", ""}});
  // The path tried is the configuration directory joined with configPath as written.
  const std::string tried = (tree.dir.path() / "sub/pmc_reg.xml").string();
  EXPECT_EQ(tree.rows(),
            std::vector<std::string>{
                "pmc|error|top.xml:2:48|file \"sub/pmc_reg.xml\" not found "
                "(tried " +
                tried + ") (did you mean \"sub/pmc_rag.xml\" or \"sub/pmc_regs.xml\"?)"});

  tree.write({{"top.xml", onePmc},
              {"pmc_trace.py", "def on():\n    pass\n\n\ndef off():\n    pass\n"},
              {"pmc.xml", sourceXml("pmc", scriptElement("PMC_trace.py", "on", "off"))}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  ASSERT_EQ(findings.sources.size(), 1u);
#if defined(_WIN32)
  EXPECT_TRUE(findings.sources[0].problems.empty());  // names differing in case are one file
#else
  ASSERT_EQ(findings.sources[0].problems.size(), 1u);
  const pmc_cfg_api::CheckProblem& problem = findings.sources[0].problems[0];
  EXPECT_EQ(problem.text, "script \"PMC_trace.py\" not found (did you mean \"pmc_trace.py\"?)");
  EXPECT_EQ(problem.suggestion, "pmc_trace.py");
  EXPECT_EQ(problem.lookup, "PMC_trace.py");
  EXPECT_EQ(problem.replaces, "PMC_trace.py");
#endif
}

TEST(CheckTest, AValueThatANulReferenceCutsShortSaysWhatItReadsAs) {
  CheckedTree tree;
  tree.write({{"top.xml", topLevelXml({{"pmc&#0;x", "pmc.xml"}})},
              {"pmc.xml", sourceXml("pmc", pmcRegisters)}});
  EXPECT_EQ(tree.rows(), std::vector<std::string>{
                             "|warning|top.xml:2:31|attribute \"instanceName\" of "
                             "\"trace_source\" holds \"&#0;\", which ends its value: it reads "
                             "as \"pmc\""});
}

#if !defined(_WIN32)
TEST(CheckTest, WhatIsNotARegularFileIsNeverReadNorWaitedFor) {
  CheckedTree tree;
  tree.write({{"top.xml", topLevelXml({{"pipe", "pipe.xml"}, {"folder", "folder"}})},
              {"folder/keep", ""}});
  // A pipe without a writer: a blocking open would wait for one for ever.
  ASSERT_EQ(::mkfifo((tree.dir.path() / "pipe.xml").c_str(), 0600), 0);
  const std::string base = tree.dir.path().string() + "/";
  EXPECT_EQ(tree.rows(), (std::vector<std::string>{
                             "pipe|error|top.xml:2:4|file \"pipe.xml\" cannot be read: " + base +
                                 "pipe.xml is not a regular file",
                             "folder|error|top.xml:3:4|file \"folder\" cannot be read: " + base +
                                 "folder is a directory"}));
}
#endif
}  // namespace
}  // namespace pmc_config_test
