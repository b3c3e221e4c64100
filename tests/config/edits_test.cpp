// The edits that the check records for its suggestions, where it reads the file: applied to the
// file they give the text that was meant; each stands where the text it replaces does, and an
// element's new name goes into its end tag too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checked_tree.h"
#include "support/source_xml.h"

namespace pmc_config_test {
namespace {
const std::string onePmc = pmc_test::topLevelXml({{"pmc", "pmc.xml"}});

// The source file with every edit of the check applied, each checked to replace the bytes that
// its problem says it replaces; `counts` gets "RULE:N" for each problem with N edits.
std::string fixedText(const pmc_cfg_api::CheckFindings& findings, std::string text,
                      std::vector<std::string>& counts) {
  std::vector<pmc_cfg_api::Edit> edits;
  for (const pmc_cfg_api::CheckedSource& source : findings.sources) {
    for (const pmc_cfg_api::CheckProblem& problem : source.problems) {
      if (problem.fix.empty()) continue;
      counts.push_back(problem.rule + ":" + std::to_string(problem.fix.size()));
      EXPECT_EQ(problem.range.start.line, problem.line);
      EXPECT_EQ(problem.range.start.column, problem.column);
      for (const pmc_cfg_api::Edit& edit : problem.fix) {
        const std::size_t at = edit.range.start.offset;
        EXPECT_EQ(text.substr(at, edit.range.end.offset - at), problem.replaces);
        EXPECT_EQ(edit.text, problem.suggestion);
        edits.push_back(edit);
      }
    }
  }
  std::sort(edits.begin(), edits.end(), [](const pmc_cfg_api::Edit& a, const pmc_cfg_api::Edit& b) {
    return a.range.start.offset > b.range.start.offset;
  });
  for (const pmc_cfg_api::Edit& edit : edits) {
    text.replace(edit.range.start.offset, edit.range.end.offset - edit.range.start.offset,
                 edit.text);
  }
  return text;
}

TEST(CheckEditsTest, EachSuggestionIsAnEditOfTheTextItReplaces) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    std::vector<std::string> counts;
  };
  const std::string registers = pmc_test::pmcRegisters;
  const Case cases[] = {
      {"an attribute's name and a value",
       "<trace_source name=\"pmc\">\n" + registers +
           "  <register_set name=\"S\"><register name=\"R\" offset=\"0\" rmw_msk=\"1\" "
           "command=\"wrte\"/></register_set>\n"
           "  <config name=\"check_halt_cap\" value=\"ture\"/>\n</trace_source>\n",
       "<trace_source name=\"pmc\">\n" + registers +
           "  <register_set name=\"S\"><register name=\"R\" offset=\"0\" rmw_mask=\"1\" "
           "command=\"write\"/></register_set>\n"
           "  <config name=\"check_halt_cap\" value=\"true\"/>\n</trace_source>\n",
       {"PMC702:1", "PMC401:1", "PMC602:1"}},
      {"an element: its start and end tag, past a comment and CDATA naming its end tag, and the "
       "same name nested; one that closes itself is one edit",
       "<trace_source name=\"pmc\">\n" + registers +
           "  <register_set name=\"S\"><register name=\"R\" offset=\"0\">\n"
           "    <feild name=\"A\" lsb=\"1\"><!-- </feild> --><![CDATA[</feild>]]>"
           "<feild/></feild >\n"
           "    <feild name=\"B\" lsb=\"2\"/>\n"
           "  </register></register_set>\n</trace_source>\n",
       "<trace_source name=\"pmc\">\n" + registers +
           "  <register_set name=\"S\"><register name=\"R\" offset=\"0\">\n"
           "    <field name=\"A\" lsb=\"1\"><!-- </feild> --><![CDATA[</feild>]]>"
           "<feild/></field >\n"
           "    <field name=\"B\" lsb=\"2\"/>\n"
           "  </register></register_set>\n</trace_source>\n",
       {"PMC701:2", "PMC701:1"}},
      {"the top element, under a byte order mark, after CRLF and characters beyond ASCII",
       "\xEF\xBB\xBF<!-- \xC3\xA9\xF0\x9F\x98\x80 -->\r\n<Trace_source name=\"pmc\">\r\n" +
           registers + "  <Config name=\"check_halt_cap\" value=\"true\"/>\r\n</Trace_source>\r\n",
       "\xEF\xBB\xBF<!-- \xC3\xA9\xF0\x9F\x98\x80 -->\r\n<trace_source name=\"pmc\">\r\n" +
           registers + "  <config name=\"check_halt_cap\" value=\"true\"/>\r\n</trace_source>\r\n",
       {"PMC301:2", "PMC701:1"}},
      {"a value written with a character reference gets no edit",
       "<trace_source name=\"pmc\">\n" + registers +
           "  <config name=\"check_halt_cap\" value=\"tru&#x65;x\"/>\n</trace_source>\n",
       "<trace_source name=\"pmc\">\n" + registers +
           "  <config name=\"check_halt_cap\" value=\"tru&#x65;x\"/>\n</trace_source>\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedTree tree;
    tree.write({{"top.xml", onePmc}, {"pmc.xml", c.before}});
    const pmc_cfg_api::CheckFindings findings = tree.check();
    std::vector<std::string> counts;
    EXPECT_EQ(fixedText(findings, c.before, counts), c.after);
    EXPECT_EQ(counts, c.counts);
  }
}

TEST(CheckEditsTest, ARangeCoversWhatItsProblemConcerns) {
  CheckedTree tree;
  const std::string source = "<trace_source name=\"pmc\">\n" + std::string(pmc_test::pmcRegisters) +
                             "  <config name=\"check_halt_capp\" value=\"true\"/>\n"
                             "  <config name=\"check_halt_cap\" value=\"true\">text</config>\n"
                             "</trace_source>\n";
  tree.write({{"top.xml", onePmc}, {"pmc.xml", source}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  ASSERT_EQ(findings.sources.size(), 1u);
  std::vector<std::string> covered;
  for (const pmc_cfg_api::CheckProblem& problem : findings.sources[0].problems) {
    const pmc_cfg_api::Range& range = problem.range;
    covered.push_back(problem.rule + " " + std::to_string(range.start.line) + ":" +
                      std::to_string(range.start.column) + "-" + std::to_string(range.end.line) +
                      ":" + std::to_string(range.end.column) + " " +
                      source.substr(range.start.offset, range.end.offset - range.start.offset));
  }
  const std::size_t line =
      2 + std::count(pmc_test::pmcRegisters.begin(), pmc_test::pmcRegisters.end(), '\n');
  // The text, found as the element is read, comes before the settings' checks.
  EXPECT_EQ(
      covered,
      (std::vector<std::string>{
          "PMC703 " + std::to_string(line + 1) + ":46-" + std::to_string(line + 1) + ":50 text",
          "PMC601 " + std::to_string(line) + ":17-" + std::to_string(line) + ":32 check_halt_capp",
      }));
}
}  // namespace
}  // namespace pmc_config_test
