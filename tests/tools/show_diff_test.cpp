// Runs `pmc-host show` and `pmc-host diff` as a user would, on small trees in a temporary folder:
// what show prints of each step and each register write, and what diff says of trees that differ
// in one thing each, or only in their layout and comments.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace {
const std::string harnessPath = PMC_HOST_EXE;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

pmc_test::ShellRun runHarness(const std::string& arguments) {
  pmc_test::TempDir scratch;
  const std::string errorPath = (scratch.path() / "stderr.txt").string();
  pmc_test::ShellRun run = pmc_test::runWithoutLogSwitches(harnessPath, arguments, errorPath);
  if (!run.started) ADD_FAILURE() << "cannot run " << harnessPath << " " << arguments;
  return run;
}

constexpr const char* topTwo = R"(<trace_sources>
  <trace_source instanceName="pmc" configPath="pmc.xml" type="pmc"/>
  <trace_source instanceName="pmc_script" configPath="script.xml" type="pmc"/>
</trace_sources>
)";

constexpr const char* registerSource = R"(<trace_source name="pmc">
  <register_set name="PMC_MMIO" valid="1">
    <register name="PMC_CFG" offset="0x18" value="0x0" rmw_mask="0xFFFFFFFF" command="write">
      <field name="EN_DBG_MSG" lsb="20" width="1"/>
    </register>
  </register_set>
  <register_set name="PMC_STRAPS" valid="1">
    <register name="PMC_SOFT_STRAP" offset="0x40" value="0x0" rmw_mask="0x00000002">
      <field name="STH_DBG_MSG_EN" lsb="1" width="1"/>
    </register>
  </register_set>
  <config name="check_halt_cap" value="false"/>
</trace_source>
)";

constexpr const char* scriptSource = R"(<trace_source name="pmc_script">
  <script name="pmc_steps.py" enable_func="enable" disable_func="disable"/>
  <config name="check_halt_cap" value="false"/>
</trace_source>
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A tree of the two sources above, with `edit` applied to one file's text.
struct Tree {
  pmc_test::TempDir dir;
  std::string top;

  explicit Tree(std::string pmc = registerSource, std::string script = scriptSource,
                std::string topText = topTwo) {
    top = dir.write("trace_sources.xml", topText);
    dir.write("pmc.xml", pmc);
    dir.write("script.xml", script);
    dir.write("extra.xml", replaced(registerSource, "name=\"pmc\"", "name=\"extra\""));
    dir.write("pmc_steps.py",
              "def enable():\n    pass\ndef disable():\n    pass\ndef start():\n    pass\n");
  }
};

TEST(ShowTest, PlainOutputDecodesEveryFieldAndDrawsTheChangedBits) {
  const Tree tree;
  const pmc_test::ShellRun run =
      runHarness("show --color=never --source pmc --kind 2 " + quoted(tree.top));
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string& out = run.out;
  EXPECT_NE(out.find("source pmc, Perf 2 (Perf Config), enabled=1 panelEnabled=1: PMC "
                     "configuration (ENABLE)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    write PMC_CFG @0x18 = 0x00100000 (before 0x00000000, mask "
                     "0xFFFFFFFF)\n      EN_DBG_MSG [20] 0 \u2192 1\n"),
            std::string::npos)
      << out;
  // The picture: bit 31 first, the changed bit marked under its place and its field labelled.
  EXPECT_NE(out.find("      after   00000000000100000000000000000000\n"
                     "      changed            ^\n"
                     "                         \u2514 EN_DBG_MSG [20] 0 \u2192 1\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("source pmc_script"), std::string::npos);
  EXPECT_EQ(out.find("Stop"), std::string::npos);
  EXPECT_EQ(out.find("\x1b["), std::string::npos);
}

TEST(ShowTest, ColourMarksTheChangedBitsOnlyWhenAsked) {
  const Tree tree;
  const pmc_test::ShellRun run =
      runHarness("show --color=always --source pmc --kind 2 " + quoted(tree.top));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.out.find("after   00000000000\x1b[1;33m1\x1b[0m00000000000000000000\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\x1b[1;33m\u2514 EN_DBG_MSG [20] 0 \u2192 1\x1b[0m"), std::string::npos);
  // Not on a pipe by default.
  const pmc_test::ShellRun plain = runHarness("show --source pmc --kind 2 " + quoted(tree.top));
  EXPECT_EQ(plain.out.find("\x1b["), std::string::npos);
}

TEST(ShowTest, ScriptTasksShowTheFunctionAndTheScript) {
  const Tree tree;
  const pmc_test::ShellRun run =
      runHarness("show --source pmc_script --kind 1 " + quoted(tree.top));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.out.find("  script task PMC Script Config: Disable PMC Trace\n    function "
                         "disable\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    | pmc.disable()\n"), std::string::npos) << run.out;
}

TEST(ShowTest, JsonHoldsEveryStepOfEverySourceAndCombination) {
  const Tree tree;
  const pmc_test::ShellRun run = runHarness("show --format=json " + quoted(tree.top));
  ASSERT_EQ(run.status, 0) << run.errors;
  rapidjson::Document document;
  document.Parse(run.out.c_str());
  ASSERT_TRUE(document.IsObject()) << run.out;
  const rapidjson::Value& steps = document["steps"];
  // Two sources, four combinations, three kinds.
  ASSERT_EQ(steps.Size(), 24u);
  bool sawEnable = false;
  for (const rapidjson::Value& step : steps.GetArray()) {
    if (std::string(step["source"].GetString()) != "pmc" || step["kind"].GetInt() != 2 ||
        !step["enabled"].GetBool() || !step["panelEnabled"].GetBool()) {
      continue;
    }
    const rapidjson::Value& write = step["tasks"][0]["writes"][0];
    EXPECT_STREQ(write["register"].GetString(), "PMC_CFG");
    EXPECT_EQ(write["value"].GetUint(), 0x00100000u);
    EXPECT_EQ(write["changed"].GetUint(), 0x00100000u);
    EXPECT_STREQ(write["fields"][0]["name"].GetString(), "EN_DBG_MSG");
    EXPECT_TRUE(write["fields"][0]["changed"].GetBool());
    sawEnable = true;
  }
  EXPECT_TRUE(sawEnable);
}

TEST(ShowTest, WaveDromLanesRunFromBitZeroAndFillTheRegister) {
  const Tree tree;
  const pmc_test::ShellRun run =
      runHarness("show --format=wavedrom --source pmc --kind 2 " + quoted(tree.top));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(
      run.out.find("\"register\":\"PMC_CFG\",\"reg\":[{\"bits\":20},{\"name\":\"EN_DBG_MSG\","
                   "\"bits\":1,\"attr\":\"0 \u2192 1\"},{\"bits\":11}],\"config\":{\"bits\":32}"),
      std::string::npos)
      << run.out;
}

TEST(ShowTest, UsageErrorsAndUnknownSourcesExitTwo) {
  const Tree tree;
  const std::vector<std::string> lines = {
      "show --format=svg " + quoted(tree.top),
      "show --kind 3 " + quoted(tree.top),
      "show --source nothing " + quoted(tree.top),
      "show " + quoted((tree.dir.path() / "missing.xml").string()),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const pmc_test::ShellRun run = runHarness(line);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(run.errors.rfind("pmc-host: ", 0), 0u) << run.errors;
  }
}

struct DiffCase {
  const char* name;
  std::string pmc, script, top;
  std::vector<std::string> lines;  // every line of the plain output but the count
  std::string gccPlace;            // FILE:LINE:COL of the first gcc line, FILE relative
};

TEST(DiffTest, EachKindOfChangeIsNamedAtTheNewElement) {
  const std::string topThree =
      replaced(topTwo, "</trace_sources>",
               "  <trace_source instanceName=\"extra\" configPath=\"extra.xml\" "
               "type=\"pmc\"/>\n</trace_sources>");
  const DiffCase cases[] = {
      {"a field's lsb",
       replaced(registerSource, "lsb=\"20\"", "lsb=\"21\""),
       scriptSource,
       topTwo,
       {"pmc: Perf, panelEnabled: field PMC_CFG.EN_DBG_MSG moved from bit [20] to [21], value "
        "0x00000000 \u2192 0x00000000",
        "pmc: Stop, panelEnabled: field PMC_CFG.EN_DBG_MSG moved from bit [20] to [21], value "
        "0x00000000 \u2192 0x00000000",
        "pmc: Perf, enabled+panelEnabled: field PMC_CFG.EN_DBG_MSG moved from bit [20] to [21], "
        "value 0x00100000 \u2192 0x00200000",
        "pmc: Stop, enabled+panelEnabled: field PMC_CFG.EN_DBG_MSG moved from bit [20] to [21], "
        "value 0x00000000 \u2192 0x00000000"},
       "pmc.xml:4:7"},
      {"a set's valid",
       replaced(registerSource, "<register_set name=\"PMC_STRAPS\" valid=\"1\">",
                "<register_set name=\"PMC_STRAPS\" valid=\"0\">"),
       scriptSource,
       topTwo,
       {"pmc: Perf, panelEnabled: register set PMC_STRAPS valid 1 \u2192 0",
        "pmc: Stop, panelEnabled: register set PMC_STRAPS valid 1 \u2192 0",
        "pmc: Perf, enabled+panelEnabled: register set PMC_STRAPS valid 1 \u2192 0",
        "pmc: Stop, enabled+panelEnabled: register set PMC_STRAPS valid 1 \u2192 0"},
       "pmc.xml:7:3"},
      {"a script function",
       registerSource,
       replaced(scriptSource, "enable_func=\"enable\"", "enable_func=\"start\""),
       topTwo,
       {"pmc_script: Perf, enabled+panelEnabled: script task PMC Script Config: function enable "
        "\u2192 start"},
       "script.xml:2:3"},
      {"a source added",
       registerSource,
       scriptSource,
       topThree,
       {"extra: source added"},
       "trace_sources.xml:4:3"},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Tree before;
    const Tree after(c.pmc, c.script, c.top);
    const std::string trees = quoted(before.dir.path().string()) + " " + quoted(after.top);
    const pmc_test::ShellRun plain = runHarness("diff " + trees);
    EXPECT_EQ(plain.status, 1) << plain.errors;
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    expected += std::to_string(c.lines.size()) + (c.lines.size() == 1 ? " change\n" : " changes\n");
    EXPECT_EQ(plain.out, expected);

    const pmc_test::ShellRun gcc = runHarness("diff --format=gcc " + trees);
    EXPECT_EQ(gcc.status, 1);
    const std::string place = (after.dir.path() / c.gccPlace).string();
    EXPECT_EQ(gcc.out.rfind(place + ": note: " + c.lines.front() + " [diff]\n", 0), 0u) << gcc.out;

    const pmc_test::ShellRun json = runHarness("diff --format=json " + trees);
    EXPECT_EQ(json.status, 1);
    rapidjson::Document document;
    document.Parse(json.out.c_str());
    ASSERT_TRUE(document.IsObject()) << json.out;
    EXPECT_FALSE(document["same"].GetBool());
    EXPECT_EQ(document["changes"].Size(), c.lines.size());
  }
}

TEST(DiffTest, TreesThatDifferOnlyInLayoutAndCommentsWriteTheSame) {
  const Tree before;
  std::string reformatted =
      "<?xml version=\"1.0\"?>\n<!-- the PMC source -->\n" +
      replaced(replaced(registerSource, "  <register_set name=\"PMC_MMIO\"",
                        "<!-- its enable -->\n\n\t<register_set   name='PMC_MMIO'"),
               "lsb=\"20\" width=\"1\"/>", "width=\"1\"\n   lsb=\"20\"></field>");
  const Tree after(reformatted, replaced(scriptSource, "<script", "<!-- x -->  <script"));
  const pmc_test::ShellRun run =
      runHarness("diff " + quoted(before.top) + " " + quoted(after.dir.path().string()));
  EXPECT_EQ(run.status, 0) << run.out << run.errors;
  EXPECT_EQ(run.out, "no change in what the steps write\n");
  const pmc_test::ShellRun json =
      runHarness("diff --format=json " + quoted(before.top) + " " + quoted(after.top));
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "{\"same\":true,\"changes\":[]}\n");
}

TEST(DiffTest, UsageErrorsExitTwo) {
  const Tree tree;
  const std::vector<std::string> lines = {
      "diff " + quoted(tree.top),
      "diff --format=sarif " + quoted(tree.top) + " " + quoted(tree.top),
      "diff " + quoted(tree.top) + " " + quoted((tree.dir.path() / "none").string()),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const pmc_test::ShellRun run = runHarness(line);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}
}  // namespace
