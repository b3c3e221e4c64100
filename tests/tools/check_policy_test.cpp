// Runs `pmc-host check` in a repository of configuration files with a project file and a
// baseline, as a team's CI does: which findings it prints at which levels, and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"

namespace {
std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// A repository whose soc/trace_sources.xml lists "pmc" (soc/pmc.xml) and "old"
// (soc/legacy/old.xml), each with a misspelt element on line 6 (PMC701, a warning).
class CheckPolicyTest : public ::testing::Test {
 protected:
  CheckPolicyTest() {
    dir.write("soc/trace_sources.xml",
              pmc_test::topLevelXml({{"pmc", "pmc.xml"}, {"old", "legacy/old.xml"}}));
    dir.write("soc/pmc.xml", pmc_test::sourceXml("pmc", pmc_test::pmcRegisters + "  <confg/>\n"));
    dir.write("soc/legacy/old.xml",
              pmc_test::sourceXml("old", pmc_test::pmcRegisters + "  <confg/>\n"));
  }

  // Runs the harness with `arguments` in the folder `below` the repository, the log switches off.
  pmc_test::ShellRun run(const std::string& arguments, const std::string& below = "") const {
    const std::string folder = (dir.path() / below).string();
    pmc_test::TempDir scratch;
    const std::string errors = (scratch.path() / "stderr.txt").string();
#if defined(_WIN32)
    const std::string command = "cd /d " + inQuotes(folder) +
                                " && set \"TRACE_SRC_CFG_API_DEBUG_PMC=\" && set "
                                "\"TRACE_SRC_DEBUG_PMC=\" && ";
#else
    const std::string command =
        "cd " + inQuotes(folder) + " && env -u TRACE_SRC_CFG_API_DEBUG_PMC -u TRACE_SRC_DEBUG_PMC ";
#endif
    pmc_test::ShellRun ran = pmc_test::runShellCommand(
        command + inQuotes(PMC_HOST_EXE) + " " + arguments + " 2>" + inQuotes(errors), errors);
    EXPECT_TRUE(ran.started) << arguments;
#if defined(_WIN32)
    // The lines name their files with '/' as the tables here write them.
    for (char& c : ran.out) {
      if (c == '\\') c = '/';
    }
#endif
    return ran;
  }

  std::string read(const std::string& name) const {
    std::ifstream file(dir.path() / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  pmc_test::TempDir dir;
};

const std::string pmcWarning =
    "soc/pmc.xml:6:4: warning: element \"confg\" is ignored (did you mean \"config\"?) [PMC701]\n";
const std::string oldWarning =
    "soc/legacy/old.xml:6:4: warning: element \"confg\" is ignored (did you mean \"config\"?) "
    "[PMC701]\n";

TEST_F(CheckPolicyTest, TheCommandLineOverridesTheProjectFileFoundAboveTheTopLevelFile) {
  struct Case {
    const char* project;  // pmc-check.toml at the repository's top; none when empty
    std::string arguments;
    int status;
    std::string out;
  };
  const std::string overrides =
      "fail-on = \"warning\"\n[[overrides]]\nfiles = [\"soc/legacy/**\"]\n"
      "rules = { PMC701 = \"off\" }\n";
  const Case cases[] = {
      {"", "", 0, pmcWarning + oldWarning},
      {"", "--fail-on=warning", 1, pmcWarning + oldWarning},
      {"", "--fail-on=note --ignore element-ignored", 0, ""},
      {"fail-on = \"warning\"\n", "", 1, pmcWarning + oldWarning},
      {"fail-on = \"warning\"\n", "--fail-on=error", 0, pmcWarning + oldWarning},
      {"[rules]\nelement-ignored = \"error\"\n", "", 1,
       "soc/pmc.xml:6:4: error: element \"confg\" is ignored (did you mean \"config\"?) "
       "[PMC701]\n"
       "soc/legacy/old.xml:6:4: error: element \"confg\" is ignored (did you mean \"config\"?) "
       "[PMC701]\n"},
      {"[rules]\nPMC701 = \"note\"\n", "--fail-on=warning", 0,
       "soc/pmc.xml:6:4: note: element \"confg\" is ignored (did you mean \"config\"?) "
       "[PMC701]\n"
       "soc/legacy/old.xml:6:4: note: element \"confg\" is ignored (did you mean \"config\"?) "
       "[PMC701]\n"},
      {overrides.c_str(), "", 1, pmcWarning},
      {overrides.c_str(), "--no-config", 0, pmcWarning + oldWarning},
      {"[rules]\nPMC701 = \"off\"\n", "", 0, ""},
      {"[rules]\nPMC701 = \"off\"\n", "--select PMC701,PMC702", 0, pmcWarning + oldWarning},
      {"fail_on = \"warning\"\n", "", 0,
       "pmc-check.toml:1:1: warning: unknown key \"fail_on\" of the project file (did you mean "
       "\"fail-on\"?) [PMC003]\n" +
           pmcWarning + oldWarning},
      {"[rules]\nPMC701 = \"warn\"\n", "", 1,
       "pmc-check.toml:2:10: error: level \"warn\" of PMC701 must be off, note, warning or error "
       "[PMC004]\n" +
           pmcWarning + oldWarning},
      // --config names another project file, in place of the one found.
      {"fail-on = \"warning\"\n", "--config config/lenient.toml", 0, pmcWarning},
  };
  dir.write("config/lenient.toml",
            "[[overrides]]\nfiles = [\"**/legacy/*\"]\nrules = { PMC701 = \"off\" }\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.project) + " / " + c.arguments);
    std::filesystem::remove(dir.path() / "pmc-check.toml");
    if (*c.project != '\0') dir.write("pmc-check.toml", c.project);
    const pmc_test::ShellRun ran =
        run("--format=gcc check --quiet " + c.arguments + " soc/trace_sources.xml");
    EXPECT_EQ(ran.status, c.status) << ran.errors;
    EXPECT_EQ(ran.out, c.out);
  }
}

TEST_F(CheckPolicyTest, AWarningRaisedToAnErrorFailsTheCheckButNotInitialisation) {
  dir.write("pmc-check.toml", "[rules]\nelement-ignored = \"error\"\n");
  const pmc_test::ShellRun ran = run("--format=gcc check --quiet soc/trace_sources.xml init");
  EXPECT_EQ(ran.status, 1) << ran.errors;
  EXPECT_NE(ran.out.find("soc/pmc.xml:6:4: error: element \"confg\""), std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("\ninit      true\n"), std::string::npos) << ran.out;
}

TEST_F(CheckPolicyTest, WithoutFileTheCheckOpensTheProjectFilesTopLevelFile) {
  dir.write("pmc-check.toml", "top = \"soc/trace_sources.xml\"\nfail-on = \"warning\"\n");
  dir.write("docs/readme.txt", "");
  // From the repository's top and from a folder below it.
  for (const std::string below : {"", "docs"}) {
    SCOPED_TRACE(below);
    const pmc_test::ShellRun ran = run("--format=gcc check --quiet", below);
    EXPECT_EQ(ran.status, 1) << ran.errors;
    EXPECT_NE(ran.out.find("soc/pmc.xml:6:4: warning: element \"confg\""), std::string::npos)
        << ran.out;
  }
  // --top and --no-config take the current folder's file as before.
  EXPECT_EQ(run("--format=gcc --top trace_sources.xml check --quiet").status, 2);
  EXPECT_EQ(run("--format=gcc check --quiet --no-config").status, 2);
}

// check --changed takes each changed file's tree from the project file's "top" when no --top is
// given: soc/main.xml lists "pmc" only, soc/trace_sources.xml both sources.
TEST_F(CheckPolicyTest, ChangedFilesAreCheckedInTheTreeOfTheProjectFilesTop) {
  dir.write("soc/main.xml", pmc_test::topLevelXml({{"pmc", "pmc.xml"}}));
  struct Case {
    const char* project;  // pmc-check.toml at the repository's top; none when empty
    std::string arguments;
    std::string out;
  };
  const Case cases[] = {
      {"top = \"soc/main.xml\"\n", "check --changed soc/pmc.xml", pmcWarning},
      {"top = \"soc/main.xml\"\n", "check --changed soc/legacy/old.xml", pmcWarning},
      {"top = \"soc/main.xml\"\n", "--top trace_sources.xml check --changed soc/pmc.xml",
       pmcWarning + oldWarning},
      {"top = \"soc/main.xml\"\n", "check --no-config --changed soc/pmc.xml",
       pmcWarning + oldWarning},
      // A "top" that does not exist, or none: the nearest trace_sources.xml, as before.
      {"top = \"soc/gone.xml\"\n", "check --changed soc/pmc.xml", pmcWarning + oldWarning},
      {"", "check --changed soc/pmc.xml", pmcWarning + oldWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.project) + " / " + c.arguments);
    std::filesystem::remove(dir.path() / "pmc-check.toml");
    if (*c.project != '\0') dir.write("pmc-check.toml", c.project);
    const pmc_test::ShellRun ran = run("--format=gcc " + c.arguments + " --quiet");
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.out, c.out);
  }
}

TEST_F(CheckPolicyTest, ABaselineHoldsTodaysFindingsThroughEditsAndReportsWhatWasFixed) {
  const std::string check = "--format=gcc check --quiet --fail-on=warning ";
  const pmc_test::ShellRun written =
      run(check + "--write-baseline pmc-baseline.toml soc/trace_sources.xml");
  EXPECT_EQ(written.status, 0) << written.errors;
  EXPECT_EQ(written.out, "");
  const std::string baseline = read("pmc-baseline.toml");
  EXPECT_EQ(baseline,
            "# Findings that pmc-host check --baseline leaves out: written by check "
            "--write-baseline,\n"
            "# one entry a line, sorted. Remove an entry to see its findings again.\n"
            "findings = [\n"
            "  { file = \"soc/legacy/old.xml\", rule = \"PMC701\", element = "
            "\"trace_source/confg[1]\", text = \"element \\\"confg\\\" is ignored (did you mean "
            "\\\"config\\\"?)\" },\n"
            "  { file = \"soc/pmc.xml\", rule = \"PMC701\", element = \"trace_source/confg[1]\", "
            "text = \"element \\\"confg\\\" is ignored (did you mean \\\"config\\\"?)\" },\n"
            "]\n");

  // Lines inserted at the top of a file move its finding, which the baseline still holds.
  const std::string pmc = read("soc/pmc.xml");
  dir.write("soc/pmc.xml", "<!-- one -->\n<!-- two -->\n\n" + pmc);
  const pmc_test::ShellRun moved =
      run(check + "--baseline pmc-baseline.toml soc/trace_sources.xml");
  EXPECT_EQ(moved.status, 0) << moved.errors;
  EXPECT_EQ(moved.out, "");
  // A new finding is reported, and fails the check.
  dir.write("soc/pmc.xml",
            "<!-- one -->\n<!-- two -->\n\n" +
                pmc_test::sourceXml("pmc", pmc_test::pmcRegisters + "  <confg/>\n  <setting/>\n"));
  const pmc_test::ShellRun added =
      run(check + "--baseline pmc-baseline.toml soc/trace_sources.xml");
  EXPECT_EQ(added.status, 1);
  EXPECT_EQ(added.out, "soc/pmc.xml:10:4: warning: element \"setting\" is ignored [PMC701]\n");

  // The finding of old.xml fixed: its entry is stale, at its line, named by the project file.
  dir.write("soc/pmc.xml", pmc);
  dir.write("soc/legacy/old.xml", pmc_test::sourceXml("old", pmc_test::pmcRegisters));
  dir.write("pmc-check.toml", "baseline = \"pmc-baseline.toml\"\n");
  const pmc_test::ShellRun stale = run(check + "soc/trace_sources.xml");
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.out,
            "pmc-baseline.toml:4:3: warning: baseline entry of PMC701 in \"soc/legacy/old.xml\" "
            "matches no finding [PMC005]\n");
  // Written again, the baseline shrinks to what is left.
  EXPECT_EQ(run(check + "--write-baseline pmc-baseline.toml soc/trace_sources.xml").status, 0);
  EXPECT_EQ(read("pmc-baseline.toml").find("old.xml"), std::string::npos);
  EXPECT_EQ(run(check + "soc/trace_sources.xml").status, 0);
}
}  // namespace
