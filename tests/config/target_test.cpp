// What the check knows about the target: the register model as the target sees it, what the
// trace steps write, and what the script will run, each rule by a table of small cases; the
// note level and how reports of every level read back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "checked_tree.h"
#include "config/check.h"
#include "config/script_scan.h"
#include "report/check_report.h"
#include "support/source_xml.h"

namespace pmc_config_test {
namespace {
using pmc_test::scriptElement;
using pmc_test::sourceXml;
using pmc_test::topLevelXml;

const std::string onePmc = topLevelXml({{"pmc", "pmc.xml"}});

// The enable registers of a register set, one line each, for cases that add registers after.
const std::string cfgLine =
    "    <register name=\"PMC_CFG\" offset=\"0x18\"><field name=\"EN_DBG_MSG\" lsb=\"20\"/>"
    "</register>\n";
const std::string strapLine =
    "    <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\"><field name=\"STH_DBG_MSG_EN\" "
    "lsb=\"1\"/></register>\n";

// A source whose one set "PMC_MMIO" holds `registers` (lines 3 on).
std::string oneSet(const std::string& registers) {
  return sourceXml("pmc",
                   "  <register_set name=\"PMC_MMIO\">\n" + registers + "  </register_set>\n");
}

struct Case {
  const char* what;
  std::string pmcXml;
  std::vector<std::string> rows;  // as CheckedTree::rows gives them
};

void expectRows(const std::vector<Case>& cases,
                const std::vector<std::pair<std::string, std::string>>& more = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedTree tree;
    tree.write({{"top.xml", onePmc}, {"pmc.xml", c.pmcXml}});
    tree.write(more);
    EXPECT_EQ(tree.rows(), c.rows);
  }
}

TEST(TargetModelTest, FieldsOfARegister) {
  expectRows({
      {"fields side by side",
       oneSet("    <register name=\"PMC_CFG\" offset=\"0x18\">\n"
              "      <field name=\"EN_DBG_MSG\" lsb=\"20\"/>\n"
              "      <field name=\"OTHER\" lsb=\"21\" width=\"3\"/>\n"
              "    </register>\n" +
              strapLine),
       {}},
      {"fields that share bits",
       oneSet("    <register name=\"PMC_CFG\" offset=\"0x18\">\n"
              "      <field name=\"EN_DBG_MSG\" lsb=\"20\"/>\n"
              "      <field name=\"OTHER\" lsb=\"18\" width=\"4\"/>\n"
              "    </register>\n" +
              strapLine),
       {"pmc|warning|pmc.xml:5:8|field \"OTHER\" [21:18] of register \"PMC_CFG\" overlaps field "
        "\"EN_DBG_MSG\" [20] on line 4 in bit [20], so writing EN_DBG_MSG also changes OTHER"}},
      {"a field name used twice",
       oneSet("    <register name=\"PMC_CFG\" offset=\"0x18\">\n"
              "      <field name=\"EN_DBG_MSG\" lsb=\"20\"/>\n"
              "      <field name=\"EN_DBG_MSG\" lsb=\"3\"/>\n"
              "    </register>\n" +
              strapLine),
       {"pmc|warning|pmc.xml:5:8|register \"PMC_CFG\" has a second field \"EN_DBG_MSG\" (the first "
        "is on line 4): a write by name reaches only the first, so this one is never reached"}},
      {"value bits no field covers",
       oneSet("    <register name=\"PMC_CFG\" offset=\"0x18\" value=\"0xF0100003\"><field "
              "name=\"EN_DBG_MSG\" lsb=\"20\"/></register>\n" +
              strapLine),
       {"pmc|note|pmc.xml:3:51|value 0xf0100003 of register \"PMC_CFG\" sets bits [31:28] and "
        "[1:0], which no field covers: the host writes the whole value to the target as it "
        "stands"}},
      {"a value inside the fields, and one of a register without fields",
       oneSet("    <register name=\"PMC_CFG\" offset=\"0x18\" value=\"0x100000\"><field "
              "name=\"EN_DBG_MSG\" lsb=\"20\"/></register>\n" +
              strapLine + "    <register name=\"PMC_CTL\" offset=\"0x1c\" value=\"0xFFFF\"/>\n"),
       {}},
  });
}

TEST(TargetModelTest, RegistersOfASetAndOfTheSource) {
  expectRows({
      {"registers a word apart",
       oneSet(cfgLine + "    <register name=\"PMC_CTL\" offset=\"0x1c\"/>\n" + strapLine),
       {}},
      {"a register name used twice in a set",
       oneSet(cfgLine + "    <register name=\"PMC_CFG\" offset=\"0x20\"/>\n" + strapLine),
       {"pmc|warning|pmc.xml:4:6|register set \"PMC_MMIO\" holds a second register \"PMC_CFG\" "
        "(the first is on line 3): a lookup by name finds only the first, so this one is never "
        "written by name"}},
      {"two registers at one offset",
       oneSet(cfgLine + "    <register name=\"PMC_CTL\" offset=\"0x18\"/>\n" + strapLine),
       {"pmc|warning|pmc.xml:4:38|register \"PMC_CTL\" at 0x18 overlaps register \"PMC_CFG\" at "
        "0x18 on line 3: their 32-bit spans share bytes 0x18-0x1b, so writing one changes the "
        "other"}},
      {"offsets less than 4 apart",
       oneSet(cfgLine + "    <register name=\"PMC_CTL\" offset=\"0x1b\"/>\n" + strapLine),
       {"pmc|warning|pmc.xml:4:38|register \"PMC_CTL\" has offset 0x1b, which is not a multiple "
        "of 4: the target's 32-bit access to it is unaligned",
        "pmc|warning|pmc.xml:4:38|register \"PMC_CTL\" at 0x1b overlaps register \"PMC_CFG\" at "
        "0x18 on line 3: their 32-bit spans share byte 0x1b, so writing one changes the other"}},
      {"one name in two sets",
       sourceXml("pmc", "  <register_set name=\"PMC_MMIO\">\n" + cfgLine + strapLine +
                            "  </register_set>\n  <register_set name=\"PMC_DEBUG\">\n" +
                            "    <register name=\"PMC_CFG\" offset=\"0x118\"/>\n"
                            "    <register name=\"PMC_CFG\" offset=\"0x120\"/>\n"
                            "  </register_set>\n"),
       {"pmc|warning|pmc.xml:7:6|register \"PMC_CFG\" is also in register set \"PMC_MMIO\" on "
        "line 3: the source's lookup by name takes that one, so the configurations never write "
        "this one",
        "pmc|warning|pmc.xml:8:6|register set \"PMC_DEBUG\" holds a second register \"PMC_CFG\" "
        "(the first is on line 7): a lookup by name finds only the first, so this one is never "
        "written by name"}},
      {"a register left out is not in the model",
       oneSet(cfgLine + "    <register name=\"PMC_CFG\" offset=\"0x18\" command=\"modify\"/>\n" +
              strapLine),
       {"pmc|warning|pmc.xml:4:53|register \"PMC_CFG\" left out: command \"modify\" is neither "
        "write nor read"}},
  });
}

TEST(TargetModelTest, WhatTheTraceStepsWrite) {
  expectRows({
      {"the bundled RMW register, whose value is 0",
       oneSet(cfgLine + "    <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\" rmw_mask=\"0x2\" "
                        "value=\"0x0\"><field name=\"STH_DBG_MSG_EN\" lsb=\"1\"/></register>\n"),
       {}},
      {"an RMW register with a value and a read",
       oneSet(cfgLine + strapLine +
              "    <register name=\"PMC_CTL\" offset=\"0x1c\" value=\"0x5\" rmw_mask=\"0x1\" "
              "command=\"read\"/>\n"),
       {"pmc|warning|pmc.xml:5:51|register \"PMC_CTL\" is read-modify-write (rmw_mask 0x1), so "
        "the source rebuilds it from its name, offset and fields: its value 0x5 is dropped (it "
        "starts at 0) and its read becomes a write"}},
      {"an RMW register read",
       oneSet(
           cfgLine + strapLine +
           "    <register name=\"PMC_CTL\" offset=\"0x1c\" rmw_mask=\"0x1\" command=\"read\"/>\n"),
       {"pmc|warning|pmc.xml:5:68|register \"PMC_CTL\" is read-modify-write (rmw_mask 0x1), so "
        "the source rebuilds it from its name, offset and fields: its read becomes a write"}},
      {"a register written whole keeps its value",
       oneSet(cfgLine + strapLine +
              "    <register name=\"PMC_CTL\" offset=\"0x1c\" value=\"0x5\" command=\"read\"/>\n"),
       {}},
      {"a wide enable field",
       oneSet("    <register name=\"PMC_CFG\" offset=\"0x18\"><field name=\"EN_DBG_MSG\" "
              "lsb=\"20\" width=\"4\"/></register>\n" +
              strapLine),
       {"pmc|note|pmc.xml:3:45|field \"EN_DBG_MSG\" [23:20] of register \"PMC_CFG\" is wider than "
        "one bit, but the source writes it 1 and 0: bits [23:21] are cleared by every write"}},
      {"one enable field's set never handed over",
       sourceXml("pmc",
                 "  <register_set name=\"PMC_MMIO\">\n" + cfgLine +
                     "  </register_set>\n  <register_set name=\"PMC_STRAPS\" valid=\"0\">\n" +
                     strapLine + "  </register_set>\n"),
       {"pmc|warning|pmc.xml:5:42|register set \"PMC_STRAPS\", which holds register "
        "\"PMC_SOFT_STRAP\", is never handed to the target (valid=\"0\"), so the source's write of "
        "its field \"STH_DBG_MSG_EN\" never reaches the target"}},
      {"both in a set never handed over",
       sourceXml("pmc", "  <register_set name=\"PMC_MMIO\" valid=\"0\">\n" + cfgLine + strapLine +
                            "  </register_set>\n"),
       {"pmc|error|pmc.xml:1:2|the source produces nothing, since no configuration sets a PMC "
        "field: register set \"PMC_MMIO\", which holds register \"PMC_CFG\", is never handed to "
        "the target (valid=\"0\"); register set \"PMC_MMIO\", which holds register "
        "\"PMC_SOFT_STRAP\", is never handed to the target (valid=\"0\")"}},
      {"the lookup takes the first set, which is valid",
       sourceXml("pmc", "  <register_set name=\"PMC_MMIO\">\n" + cfgLine + strapLine +
                            "  </register_set>\n  <register_set name=\"PMC_OFF\" valid=\"0\">\n" +
                            "    <register name=\"PMC_CFG\" offset=\"0x218\"/>\n"
                            "  </register_set>\n"),
       {"pmc|warning|pmc.xml:7:6|register \"PMC_CFG\" is also in register set \"PMC_MMIO\" on "
        "line 3: the source's lookup by name takes that one, so the configurations never write "
        "this one"}},
  });
}

// A source in script mode, using pmc_trace.py with these functions.
std::string scriptSource(const std::string& enable, const std::string& disable) {
  return sourceXml("pmc", scriptElement("pmc_trace.py", enable, disable));
}

TEST(TargetScriptTest, WhatTheScriptWillRun) {
  struct ScriptCase {
    const char* what;
    std::string script;
    std::string enable;
    std::vector<std::string> rows;
  };
  const std::string twoFunctions = "def enable():\n    pass\n\n\ndef disable():\n    pass\n";
  const std::vector<ScriptCase> cases = {
      {"both defined", twoFunctions, "enable", {}},
      {"a name the script lacks",
       twoFunctions,
       "enable_pmc_tracing",
       {"pmc|error|pmc.xml:2:44|enable_func \"enable_pmc_tracing\": no such function in script "
        "\"pmc_trace.py\" (the script defines \"enable\", \"disable\"), so the task fails on the "
        "target"}},
      {"a close name",
       twoFunctions,
       "enabel",
       {"pmc|error|pmc.xml:2:44|enable_func \"enabel\": no such function in script "
        "\"pmc_trace.py\" (the script defines \"enable\", \"disable\"), so the task fails on the "
        "target (did you mean \"enable\"?)"}},
      {"an empty script",
       "",
       "enable",
       {"pmc|error|pmc.xml:2:44|enable_func \"enable\": no such function in script "
        "\"pmc_trace.py\" (the script defines no function), so the task fails on the target",
        "pmc|error|pmc.xml:2:66|disable_func \"disable\": no such function in script "
        "\"pmc_trace.py\" (the script defines no function), so the task fails on the target"}},
      {"required arguments, over lines and past defaults that hold commas",
       "async def enable(level, mode: str = \"a,b\", *args, limit=(1, 2), **rest):\n    pass\n"
       "def disable(*, now,\n            why=')'):\n    pass\n",
       "enable",
       {"pmc|warning|pmc.xml:2:44|enable_func \"enable\": the function on line 1 of "
        "\"pmc_trace.py\" takes the required argument \"level\", but the task calls it without any",
        "pmc|warning|pmc.xml:2:66|disable_func \"disable\": the function on line 3 of "
        "\"pmc_trace.py\" takes the required argument \"now\", but the task calls it without any"}},
      {"defaults and stars alone",
       "def enable(a=1, *args, **kw):\n    pass\ndef disable(x=[1,\n 2]):\n    pass\n",
       "enable",
       {}},
      {"defs that are not at the top level",
       "\"\"\"\ndef enable():\n\"\"\"\nclass Tasks:\n    def enable(self):\n        pass\n"
       "# def enable():\ndef disable():\n    x = '''\ndef enable():\n'''\n",
       "enable",
       {"pmc|error|pmc.xml:2:44|enable_func \"enable\": no such function in script "
        "\"pmc_trace.py\" (the script defines \"disable\"), so the task fails on the target"}},
      {"the later of two defs",
       "def enable():\n    pass\ndef enable(level):\n    pass\n"
       "def disable():\n    pass\n",
       "enable",
       {"pmc|warning|pmc.xml:2:44|enable_func \"enable\": the function on line 3 of "
        "\"pmc_trace.py\" takes the required argument \"level\", but the task calls it without "
        "any"}},
      {"an import that may make it",
       "from tasks import enable\ndef disable():\n    pass\n",
       "enable",
       {"pmc|note|pmc.xml:2:44|enable_func \"enable\": script \"pmc_trace.py\" has no top-level "
        "\"def enable(\", but line 1 may make it, in a way the check does not read"}},
      {"an assignment that may make it",
       "def disable():\n    pass\n\n\nenable = disable\n",
       "enable",
       {"pmc|note|pmc.xml:2:44|enable_func \"enable\": script \"pmc_trace.py\" has no top-level "
        "\"def enable(\", but line 5 may make it, in a way the check does not read"}},
      {"names that other lines make",
       "import os, a.b as enable_pmc, c.d\nfrom m import (x as y, z)\nA = B: int = 0\n"
       "p, q = 1, 2\nmain = run('enable')\nif __name__ == \"__main__\":\n    enable = 1\n"
       "def disable():\n    pass\n",
       "enable",
       {"pmc|error|pmc.xml:2:44|enable_func \"enable\": no such function in script "
        "\"pmc_trace.py\" (the script defines \"disable\"), so the task fails on the target"}},
      {"a name made by a later import",
       "import os, c.enable\nfrom m import q as enable\n"
       "def disable():\n    pass\n",
       "enable",
       {"pmc|note|pmc.xml:2:44|enable_func \"enable\": script \"pmc_trace.py\" has no top-level "
        "\"def enable(\", but line 2 may make it, in a way the check does not read"}},
      {"a block may make any name",
       "try:\n    from fast import enable\nexcept ImportError:\n"
       "    pass\ndef disable():\n    pass\n",
       "enable",
       {"pmc|note|pmc.xml:2:44|enable_func \"enable\": script \"pmc_trace.py\" has no top-level "
        "\"def enable(\", but line 1 may make it, in a way the check does not read"}},
      {"a comparison is no assignment",
       "x == 1\ndef disable():\n    pass\n",
       "enable",
       {"pmc|error|pmc.xml:2:44|enable_func \"enable\": no such function in script "
        "\"pmc_trace.py\" (the script defines \"disable\"), so the task fails on the target"}},
      {"text that is not UTF-8",
       "# D\xE9"
       "bogage\n" +
           twoFunctions,
       "enable",
       {"pmc|error|pmc.xml:2:17|script \"pmc_trace.py\" is not UTF-8 text (line 1) and declares "
        "no other coding, so Python cannot import it"}},
      {"another coding declared",
       "# -*- coding: latin-1 -*-\n# D\xE9"
       "bogage\n" +
           twoFunctions,
       "enable",
       {}},
      {"a byte order mark and UTF-8 text",
       "\xEF\xBB\xBF# D\xC3\xA9"
       "bogage\n" +
           twoFunctions,
       "enable",
       {}},
      {"line ends of Windows",
       "def enable():\r\n    pass\r\ndef disable(a):\r\n    pass\r\n",
       "enable",
       {"pmc|warning|pmc.xml:2:66|disable_func \"disable\": the function on line 3 of "
        "\"pmc_trace.py\" takes the required argument \"a\", but the task calls it without any"}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedTree tree;
    tree.write({{"top.xml", onePmc},
                {"pmc.xml", scriptSource(c.enable, "disable")},
                {"pmc_trace.py", c.script}});
    EXPECT_EQ(tree.rows(), c.rows);
  }
}

TEST(TargetScriptTest, AClosestNameIsTheFix) {
  CheckedTree tree;
  tree.write({{"top.xml", onePmc},
              {"pmc.xml", scriptSource("enabel", "disable")},
              {"pmc_trace.py", "def enable():\n    pass\n\n\ndef disable():\n    pass\n"}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  ASSERT_EQ(findings.sources.size(), 1u);
  ASSERT_EQ(findings.sources[0].problems.size(), 1u);
  const pmc_cfg_api::CheckProblem& problem = findings.sources[0].problems[0];
  EXPECT_EQ(problem.rule, "PMC505");
  EXPECT_EQ(problem.suggestion, "enable");
  ASSERT_EQ(problem.fix.size(), 1u);
  EXPECT_EQ(problem.fix[0].text, "enable");
  EXPECT_EQ(problem.fix[0].range.start.column, 44u);
  EXPECT_EQ(problem.fix[0].range.end.column, 50u);
}

TEST(TargetScriptTest, WhereInitialisationFailsOnTheScriptNothingIsAdded) {
  CheckedTree tree;
  tree.write({{"top.xml", onePmc}, {"pmc.xml", scriptSource("enable", "disable")}});
  EXPECT_EQ(tree.rows(), std::vector<std::string>{"pmc|error|pmc.xml:2:17|script "
                                                  "\"pmc_trace.py\" not found"});
  tree.write({{"pmc.xml", scriptSource("en-able", "disable")}, {"pmc_trace.py", ""}});
  EXPECT_EQ(tree.rows(), std::vector<std::string>{"pmc|error|pmc.xml:2:44|enable_func "
                                                  "\"en-able\" is not a Python identifier"});
}

TEST(TargetScriptTest, AScriptHeldOpenIsReadInPlaceOfItsFile) {
  CheckedTree tree;
  tree.write({{"top.xml", onePmc},
              {"pmc.xml", scriptSource("enable", "disable")},
              {"pmc_trace.py", "def enable():\n    pass\n\n\ndef disable():\n    pass\n"}});
  EXPECT_TRUE(tree.rows().empty());
  const CheckedTree::Texts texts = {
      {(tree.dir.path() / "pmc_trace.py").string(), "def enable():\n    pass\n"}};
  EXPECT_EQ(tree.rows(true, &texts),
            std::vector<std::string>{
                "pmc|error|pmc.xml:2:66|disable_func \"disable\": no such function in script "
                "\"pmc_trace.py\" (the script defines \"enable\"), so the task fails on the "
                "target"});
}

#if !defined(_WIN32)
TEST(TargetScriptTest, AScriptThatIsNoRegularFileIsNotRead) {
  CheckedTree tree;
  tree.write({{"top.xml", onePmc}, {"pmc.xml", scriptSource("enable", "disable")}});
  ASSERT_EQ(mkfifo((tree.dir.path() / "pmc_trace.py").c_str(), 0600), 0);
  // No writer, so a read would block; the lookup takes no such file, and the scan adds nothing.
  EXPECT_EQ(tree.rows(),
            std::vector<std::string>{"pmc|error|pmc.xml:2:17|script \"pmc_trace.py\" not found"});
}
#endif

TEST(TargetScriptTest, TheScanReadsTopLevelDefsAndTheirParameters) {
  const pmc_cfg_api::config::ScriptScan scan = pmc_cfg_api::config::scanScript(
      "import os\n@decorated\ndef first(a, b=\"(\", *c, d, e=1, **f):\n    return (\n"
      "def inner(): pass)\n"
      "def d\xC3\xA9j\xC3\xA0():\n    pass\n");
  EXPECT_TRUE(scan.utf8);
  EXPECT_EQ(scan.anyNameLine, 0u);
  ASSERT_EQ(scan.made.size(), 1u);
  EXPECT_EQ(scan.made[0].name, "os");
  ASSERT_EQ(scan.functions.size(), 2u);
  EXPECT_EQ(scan.functions[0].name, "first");
  EXPECT_EQ(scan.functions[0].line, 3u);
  EXPECT_EQ(scan.functions[0].required, (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(scan.functions[1].name, "d\xC3\xA9j\xC3\xA0");
  EXPECT_EQ(scan.functions[1].line, 6u);
  const pmc_cfg_api::config::ScriptScan unclosed =
      pmc_cfg_api::config::scanScript("def enable(a,\n\"\"\"never closed");
  EXPECT_EQ(unclosed.functions.size(), 1u);
}

TEST(NoteLevelTest, ANoteIsNoErrorAndReadsBackAsANote) {
  CheckedTree tree;
  tree.write({{"top.xml", onePmc},
              {"pmc.xml", oneSet("    <register name=\"PMC_CFG\" offset=\"0x18\"><field "
                                 "name=\"EN_DBG_MSG\" lsb=\"20\" width=\"2\"/></register>\n" +
                                 strapLine)}});
  const pmc_cfg_api::CheckFindings findings = tree.check();
  EXPECT_FALSE(pmc_cfg_api::config::hasErrors(findings));
  const std::string report = pmc_cfg_api::writeCheckReport(findings);
  EXPECT_NE(report.find("\"level\":\"note\""), std::string::npos) << report;
  pmc_cfg_api::CheckFindings read;
  ASSERT_TRUE(pmc_cfg_api::readCheckReport(report, read));
  ASSERT_EQ(read.sources.size(), 1u);
  ASSERT_EQ(read.sources[0].problems.size(), 1u);
  EXPECT_EQ(read.sources[0].problems[0].level, pmc_cfg_api::RuleLevel::note);
}

TEST(NoteLevelTest, ReportsOfEveryLevelReadBack) {
  const struct {
    const char* level;  // as a report writes it, or null for none
    pmc_cfg_api::RuleLevel read;
  } cases[] = {{"\"error\"", pmc_cfg_api::RuleLevel::error},
               {"\"warning\"", pmc_cfg_api::RuleLevel::warning},
               {"\"note\"", pmc_cfg_api::RuleLevel::note},
               {"\"fatal\"", pmc_cfg_api::RuleLevel::warning},
               {"true", pmc_cfg_api::RuleLevel::warning},
               {nullptr, pmc_cfg_api::RuleLevel::warning}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level != nullptr ? c.level : "none");
    const std::string level = c.level != nullptr ? std::string("\"level\":") + c.level + "," : "";
    pmc_cfg_api::CheckFindings read;
    ASSERT_TRUE(pmc_cfg_api::readCheckReport(
        "{\"file\":null,\"sources\":[],\"problems\":[{" + level + "\"text\":\"t\"}]}", read));
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].level, c.read);
  }
}
}  // namespace
}  // namespace pmc_config_test
