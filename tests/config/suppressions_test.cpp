// Inline suppressions: what a comment covers, how it is read, what it cannot silence, what is
// reported of it; and the element path of every finding of an element.
#include "config/suppressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "checked_tree.h"

namespace pmc_config_test {
namespace {
const char* const onePmc =
    "<trace_sources>\n"
    "  <trace_source instanceName=\"pmc\" configPath=\"pmc.xml\" type=\"pmc\"/>\n"
    "</trace_sources>\n";

// The problems of pmc.xml as "LINE:COLUMN RULE", with " suppressed: REASON" for one that is, in
// the order they stand in the file.
std::vector<std::string> pmcRows(const std::string& pmcXml) {
  CheckedTree tree;
  tree.write({{"top.xml", onePmc}, {"pmc.xml", pmcXml}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  std::vector<pmc_cfg_api::CheckProblem> problems;
  for (const pmc_cfg_api::CheckedSource& source : findings.sources) {
    problems.insert(problems.end(), source.problems.begin(), source.problems.end());
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const pmc_cfg_api::CheckProblem& a, const pmc_cfg_api::CheckProblem& b) {
                     return std::make_pair(a.line, a.column) < std::make_pair(b.line, b.column);
                   });
  std::vector<std::string> rows;
  for (const pmc_cfg_api::CheckProblem& problem : problems) {
    std::string row =
        std::to_string(problem.line) + ":" + std::to_string(problem.column) + " " + problem.rule;
    if (problem.suppressed) row += " suppressed: " + problem.justification;
    rows.push_back(row);
  }
  return rows;
}

// Two registers whose elements each hold an attribute that no reader looks at, after `before`
// (put right before the register set) and `inside` (right before the first register).
std::string registers(const std::string& before, const std::string& inside) {
  return "<trace_source name=\"pmc\">\n" + before + "  <register_set name=\"PMC_MMIO\">\n" +
         inside +
         "    <register name=\"PMC_CFG\" offset=\"0x18\" a=\"1\"><field name=\"EN_DBG_MSG\" "
         "lsb=\"20\" b=\"1\"/></register>\n"
         "    <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\" c=\"1\"><field "
         "name=\"STH_DBG_MSG_EN\" lsb=\"1\"/></register>\n"
         "  </register_set>\n"
         "</trace_source>\n";
}

struct Case {
  const char* what;
  std::string file;
  std::vector<std::string> rows;
};

void expectRows(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pmcRows(c.file), c.rows);
  }
}

TEST(SuppressionsTest, ACommentCoversTheElementAfterItWithItsChildrenOrTheWholeFile) {
  const std::string register0 = "    <!-- pmc-check: disable=PMC702; the board tool -->\n";
  expectRows({
      {"no comment", registers("", ""), {"3:44 PMC702", "3:84 PMC702", "4:51 PMC702"}},
      {"the element and its child, not its sibling",
       registers("", register0),
       {"4:44 PMC702 suppressed: the board tool", "4:84 PMC702 suppressed: the board tool",
        "5:51 PMC702"}},
      {"other comments and blanks between",
       registers("", register0 + "    <!-- the first -->\n\n"),
       {"6:44 PMC702 suppressed: the board tool", "6:84 PMC702 suppressed: the board tool",
        "7:51 PMC702"}},
      {"before the parent: every child",
       registers("  <!-- pmc-check: disable=attribute-ignored; all of the set -->\n", ""),
       {"4:44 PMC702 suppressed: all of the set", "4:84 PMC702 suppressed: all of the set",
        "5:51 PMC702 suppressed: all of the set"}},
      {"before the top element, after the declaration: the whole file",
       "<?xml version=\"1.0\"?>\n<!-- pmc-check: disable=PMC702 -->\n" + registers("", ""),
       {"5:44 PMC702 suppressed: ", "5:84 PMC702 suppressed: ", "6:51 PMC702 suppressed: "}},
      {"another rule silences nothing of these",
       registers("", "    <!-- pmc-check: disable=PMC703; no text -->\n"),
       {"3:5 PMC705", "4:44 PMC702", "4:84 PMC702", "5:51 PMC702"}},
      {"text between the comment and the element: it covers nothing",
       registers("", "    <!-- pmc-check: disable=PMC702 --> stray\n"),
       {"3:5 PMC705", "3:40 PMC703", "4:44 PMC702", "4:84 PMC702", "5:51 PMC702"}},
      {"after the last element: nothing follows",
       registers("", "") + "<!-- pmc-check: disable=PMC702 -->\n",
       {"3:44 PMC702", "3:84 PMC702", "4:51 PMC702", "7:1 PMC705"}},
  });
}

TEST(SuppressionsTest, RulesGoByCodeOrNameAndWhatIsNotSilencedIsReported) {
  expectRows({
      {"by code and by name, one of them unused",
       registers("", "    <!-- pmc-check: disable=attribute-ignored,PMC701; x -->\n"),
       {"3:5 PMC705", "4:44 PMC702 suppressed: x", "4:84 PMC702 suppressed: x", "5:51 PMC702"}},
      {"an unknown rule beside a known one",
       registers("", "    <!-- pmc-check: disable=atribute-ignored,PMC702; x -->\n"),
       {"3:5 PMC706", "4:44 PMC702 suppressed: x", "4:84 PMC702 suppressed: x", "5:51 PMC702"}},
      {"an error's rule, by code or name, silences no error",
       "<!-- pmc-check: disable=PMC303,nothing-to-configure; later -->\n"
       "<trace_source name=\"pmc\"/>\n",
       {"1:1 PMC708", "1:1 PMC708", "2:2 PMC303"}},
      {"a rule of suppressions cannot be silenced either",
       registers("", "    <!-- pmc-check: disable=PMC705,PMC702; x -->\n"),
       {"3:5 PMC708", "4:44 PMC702 suppressed: x", "4:84 PMC702 suppressed: x", "5:51 PMC702"}},
      {"a comment that cannot be read silences nothing",
       registers("", "    <!-- pmc-check: disable PMC702 -->\n"),
       {"3:5 PMC707", "4:44 PMC702", "4:84 PMC702", "5:51 PMC702"}},
  });
}

TEST(SuppressionsTest, TheReportOfASuppressionSaysWhyAndSpansItsComment) {
  CheckedTree tree;
  tree.write({{"top.xml", onePmc},
              {"pmc.xml", registers("", "    <!-- pmc-check: disable=atribute-ignored -->\n")}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  ASSERT_EQ(findings.sources.size(), 1u);
  const std::vector<pmc_cfg_api::CheckProblem>& problems = findings.sources[0].problems;
  const auto found = std::find_if(
      problems.begin(), problems.end(),
      [](const pmc_cfg_api::CheckProblem& problem) { return problem.rule == "PMC706"; });
  ASSERT_NE(found, problems.end());
  const pmc_cfg_api::CheckProblem& report = *found;
  EXPECT_EQ(report.level, pmc_cfg_api::RuleLevel::warning);
  EXPECT_EQ(report.text,
            "suppression names \"atribute-ignored\", which is no rule (did you mean "
            "\"attribute-ignored\"?)");
  EXPECT_EQ(report.suggestion, "attribute-ignored");
  EXPECT_EQ(report.range.start.line, 3u);
  EXPECT_EQ(report.range.start.column, 5u);
  EXPECT_EQ(report.range.end.line, 3u);
  EXPECT_EQ(report.range.end.column, 49u);  // past "-->"
  EXPECT_EQ(report.elementPath,
            "trace_source/register_set[@name='PMC_MMIO']/register[@name='PMC_CFG']");
  EXPECT_FALSE(report.suppressed);
}

TEST(SuppressionsTest, EveryMalformedFormIsReadAsOneThatSaysWhy) {
  struct Form {
    const char* comment;
    bool ours;
    std::vector<std::string> rules;
    const char* reason;
    const char* problem;
  };
  const Form forms[] = {
      {" an ordinary comment ", false, {}, "", ""},
      {" pmc-check disable=PMC702 ", false, {}, "", ""},
      {" pmc-check: disable=PMC702 ", true, {"PMC702"}, "", ""},
      {"pmc-check:disable=PMC702,text-ignored;  why  ",
       true,
       {"PMC702", "text-ignored"},
       "why",
       ""},
      {" pmc-check: disable= PMC702 , PMC703 ; a; b ", true, {"PMC702", "PMC703"}, "a; b", ""},
      {" pmc-check: ", true, {}, "", "nothing follows \"pmc-check:\""},
      {" pmc-check: enable=PMC702 ",
       true,
       {},
       "",
       "\"pmc-check:\" goes on with \"enable\", not \"disable=\""},
      {" pmc-check: disable PMC702 ",
       true,
       {},
       "",
       "\"pmc-check:\" goes on with \"disable\", not \"disable=\""},
      {" pmc-check: disable= ", true, {}, "", "it names no rule after \"disable=\""},
      {" pmc-check: disable=; why ", true, {}, "why", "it names no rule after \"disable=\""},
      {" pmc-check: disable=PMC702,,PMC703 ",
       true,
       {},
       "",
       "an empty rule name in \"PMC702,,PMC703\""},
      {" pmc-check: disable=PMC702, ", true, {}, "", "an empty rule name in \"PMC702,\""},
      {" pmc-check: disable=PMC702 because ",
       true,
       {},
       "",
       "stray text \"because\" after \"PMC702\" (rules are separated by \",\", the reason "
       "follows \";\")"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.comment);
    std::vector<std::string> rules{"left"};
    std::string reason = "left";
    std::string problem = "left";
    EXPECT_EQ(pmc_cfg_api::config::readSuppressionText(form.comment, rules, reason, problem),
              form.ours);
    if (!form.ours) continue;
    EXPECT_EQ(rules, form.rules);
    EXPECT_EQ(reason, form.reason);
    EXPECT_EQ(problem, form.problem);
  }
}

TEST(SuppressionsTest, EveryFindingOfAnElementCarriesItsPath) {
  CheckedTree tree;
  tree.write(
      {{"top.xml",
        "<trace_sources>\n"
        "  <trace_source instanceName=\"pmc\" configPath=\"pmc.xml\" type=\"pmc\" x=\"1\"/>\n"
        "</trace_sources>\n"},
       {"pmc.xml",
        "<trace_source name=\"pmc\" x=\"1\">\n"
        "  <register_set name=\"PMC_MMIO\">\n"
        "    <register name=\"PMC_CFG\" offset=\"0x18\"><field name=\"EN_DBG_MSG\" "
        "lsb=\"20\"/><field lsb=\"21\" x=\"1\"/></register>\n"
        "    <register name=\"A\" offset=\"0x40\" x=\"1\"><field name=\"F\" "
        "lsb=\"1\"/></register>\n"
        "    <register name=\"A\" offset=\"0x44\" x=\"1\"><field name=\"F\" "
        "lsb=\"1\"/></register>\n"
        "    <register name=\"it's\" offset=\"0x48\" x=\"1\"><field name=\"F\" "
        "lsb=\"1\"/></register>\n"
        "  </register_set>\n"
        "  <config name=\"check_halt_cap\" value=\"true\" x=\"1\"/>\n"
        "</trace_source>\n"}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  std::vector<std::string> paths;
  for (const pmc_cfg_api::CheckProblem& problem : findings.problems) {
    paths.push_back(problem.rule + " " + problem.elementPath);
  }
  for (const pmc_cfg_api::CheckedSource& source : findings.sources) {
    for (const pmc_cfg_api::CheckProblem& problem : source.problems) {
      if (problem.rule == "PMC702") paths.push_back(problem.rule + " " + problem.elementPath);
    }
  }
  const std::vector<std::string> expected{
      "PMC702 trace_sources/trace_source[1]",
      "PMC702 trace_source",
      "PMC702 trace_source/register_set[@name='PMC_MMIO']/register[@name='PMC_CFG']/field[2]",
      "PMC702 trace_source/register_set[@name='PMC_MMIO']/register[2]",
      "PMC702 trace_source/register_set[@name='PMC_MMIO']/register[3]",
      "PMC702 trace_source/register_set[@name='PMC_MMIO']/register[4]",
      "PMC702 trace_source/config[@name='check_halt_cap']",
  };
  EXPECT_EQ(paths, expected);
}
}  // namespace
}  // namespace pmc_config_test
