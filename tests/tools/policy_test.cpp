// The check's policy on reports built here: the project file's keys and every form of it that
// cannot be used, path patterns, the levels that the command line, the project file and inline
// suppressions give a finding, the fail-on level, and the baseline.
#include "tools/check/policy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/file_text.h"

namespace {
using pmc_cfg_api::RuleLevel;
using pmc_harness::CheckPolicy;
using pmc_harness::CheckProblem;
using pmc_harness::CheckReport;
using pmc_harness::PolicyOptions;

// "LINE:COLUMN: LEVEL: TEXT [RULE]" of each problem, as a user reads them.
std::vector<std::string> shown(const std::vector<CheckProblem>& problems) {
  // Keeps the order of the findings, so a comparison with an expected list also checks their
  // order. The file, the suppressed mark and the justification are left out; tests that depend on
  // those check them separately.
  std::vector<std::string> lines;
  for (const CheckProblem& problem : problems) {
    lines.push_back(std::to_string(problem.line) + ":" + std::to_string(problem.column) + ": " +
                    pmc_cfg_api::levelName(problem.level) + ": " + problem.text + " [" +
                    problem.rule + "]");
  }
  return lines;
}

// Takes the level from the rule table instead of from the caller, so a test starts from the rule's
// own level: PMC702 comes out a warning, PMC404 a note and PMC101 an error. The column is fixed at
// 4, which is why expected texts further down read like "2:4: error".
CheckProblem finding(const std::string& file, const std::string& rule, const std::string& text,
                     std::size_t line = 3) {
  CheckProblem problem;
  problem.file = file;
  problem.rule = rule;
  const pmc_cfg_api::Rule* row = pmc_cfg_api::findRule(rule);
  // findRule gives null for a rule it does not know; such a finding counts as a warning here
  // instead of the null being followed.
  problem.level = row != nullptr ? row->level : RuleLevel::warning;
  problem.text = text;
  problem.line = line;
  problem.column = 4;
  return problem;
}

std::string readText(const std::filesystem::path& path) {
  std::string text, reason;
  pmc_cfg_api::readFileText(path.string(), text, reason);
  return text;
}

TEST(ProjectFileTest, EveryKeyIsReadAndEveryFormThatCannotBeUsedIsAFindingAtItsPlace) {
  // The reader is given the text itself, so no file has to exist. The name passed with it is what
  // each finding gives as its file, which the loop at the end of this test checks.
  const pmc_harness::ProjectFile good = pmc_harness::readProjectFile(
      "pmc-check.toml",
      "top = \"soc/trace_sources.xml\"\nfail-on = \"note\"\ninline-suppressions = false\n"
      "baseline = \"base.toml\"\n[rules]\nPMC702 = \"off\"\nfields-overlap = \"error\"\n"
      "PMC101 = \"error\"\n[[overrides]]\nfiles = [\"legacy/**\", \"*.xml\"]\n"
      "rules = { PMC701 = \"note\" }\n");
  // Comparing the shown lines with an empty list, instead of testing for emptiness, makes a
  // failure print the findings that were not expected.
  EXPECT_EQ(shown(good.problems), std::vector<std::string>{});
  EXPECT_EQ(good.top, "soc/trace_sources.xml");
  EXPECT_EQ(good.baseline, "base.toml");
  EXPECT_EQ(good.failOn, RuleLevel::note);
  EXPECT_EQ(good.inlineSuppressions, false);
  // Three entries in the order they were written. PMC101 = "error" is accepted although its rule
  // must stay an error: only lowering it or turning it off is refused, as the cases for
  // file-not-found and PMC103 show.
  ASSERT_EQ(good.rules.size(), 3u);
  EXPECT_EQ(good.rules[0].rule, "PMC702");
  // "off" is held as an absent level, not as a level of its own, so code that reads an entry must
  // test for a level before using it.
  EXPECT_FALSE(good.rules[0].level);
  // A rule may be given by name or by number: "fields-overlap" is stored under its number, PMC402,
  // so later steps compare numbers alone.
  EXPECT_EQ(good.rules[1].rule, "PMC402");
  EXPECT_EQ(good.rules[1].level, RuleLevel::error);
  ASSERT_EQ(good.overrides.size(), 1u);
  EXPECT_EQ(good.overrides[0].patterns, (std::vector<std::string>{"legacy/**", "*.xml"}));
  ASSERT_EQ(good.overrides[0].rules.size(), 1u);
  EXPECT_EQ(good.overrides[0].rules[0].level, RuleLevel::note);

  struct Case {
    const char* text;
    std::vector<std::string> problems;
  };
  // Unknown keys and rules are warnings (PMC003), while values that cannot be used are errors
  // (PMC004). Lines and columns count from 1, and a finding about a value points at the value, not
  // its key: in PMC702 = "warn" the key fills columns 1 to 6 and the opening quote stands in
  // column 10, hence 2:10. Where the text parses as TOML, reading goes on after a bad value, so
  // one case can list several findings in the order of the text.
  const Case cases[] = {
      {"fail_on = \"warning\"\n",
       {"1:1: warning: unknown key \"fail_on\" of the project file (did you mean \"fail-on\"?) "
        "[PMC003]"}},
      {"[rules]\natribute-ignored = \"off\"\nPMC999 = \"off\"\n",
       {"2:1: warning: unknown rule \"atribute-ignored\" (did you mean \"attribute-ignored\"?) "
        "[PMC003]",
        "3:1: warning: unknown rule \"PMC999\" [PMC003]"}},
      {"[rules]\nPMC702 = \"warn\"\nPMC701 = 0\n",
       {"2:10: error: level \"warn\" of PMC702 must be off, note, warning or error [PMC004]",
        "3:10: error: level that value of PMC701 must be off, note, warning or error [PMC004]"}},
      {"[rules]\nfile-not-found = \"warning\"\nPMC103 = \"off\"\n",
       {"2:18: error: PMC101 stays an error: initialisation fails on its findings, so they "
        "cannot be lowered or turned off [PMC004]",
        "3:10: error: PMC103 stays an error: initialisation fails on its findings, so they "
        "cannot be lowered or turned off [PMC004]"}},
      {"rules = \"off\"\n", {"1:9: error: \"rules\" must be a table of rule = \"level\" [PMC004]"}},
      {"fail-on = \"off\"\ninline-suppressions = \"no\"\ntop = 1\nbaseline = \"\"\n",
       {"1:11: error: \"fail-on\" must be error, warning or note, not \"off\" [PMC004]",
        "2:23: error: \"inline-suppressions\" must be true or false [PMC004]",
        "3:7: error: \"top\" must be a text in quotes [PMC004]",
        "4:12: error: \"baseline\" must name a file, not be empty [PMC004]"}},
      {"overrides = 1\n",
       {"1:13: error: \"overrides\" must be an array of tables ([[overrides]]) [PMC004]"}},
      {"[[overrides]]\nrules = { PMC702 = \"off\" }\n",
       {"1:1: error: an override needs \"files\", the path patterns it applies to [PMC004]"}},
      {"[[overrides]]\nfiles = \"a/**\"\npaths = []\n",
       {"2:9: error: \"files\" must be an array of path patterns in quotes [PMC004]",
        "3:1: warning: unknown key \"paths\" of an override [PMC003]"}},
      {"[[overrides]]\nfiles = [\"\", \"/abs/*\", \"../up/*\", \"a\\\\b\", \"[ab].xml\", 3]\n",
       {"2:10: error: path pattern \"\" is empty [PMC004]",
        "2:14: error: path pattern \"/abs/*\" is absolute: patterns are relative to the project "
        "file's folder [PMC004]",
        "2:24: error: path pattern \"../up/*\" climbs out with \"..\" [PMC004]",
        "2:35: error: path pattern \"a\\b\" has '\\': folders are parted by '/' [PMC004]",
        "2:43: error: path pattern \"[ab].xml\" has '[', which patterns do not use [PMC004]",
        "2:55: error: a path pattern must be a text in quotes [PMC004]"}},
      // Characters the reader cannot be given where they stand, and the same where it can.
      {"\"caf\xC3\xA9\" = 1\n",
       {"1:5: error: the project file cannot be read: character U+00E9 cannot stand here; in a "
        "text in double quotes write it \\u00E9 [PMC004]"}},
      {"top = \xC3\xA9",
       {"1:7: error: the project file cannot be read: character U+00E9 cannot stand here; in a "
        "text in double quotes write it \\u00E9 [PMC004]"}},
      {"\"\xC3\xA9",
       {"1:2: error: the project file cannot be read: character U+00E9 cannot stand here; in a "
        "text in double quotes write it \\u00E9 [PMC004]"}},
      {"[rules]\nPMC70\xEF\xBB\x91 = \"off\"\n",
       {"2:6: error: the project file cannot be read: character U+FED1 cannot stand here; in a "
        "text in double quotes write it \\uFED1 [PMC004]"}},
      {"top = \"\"\"a\\\n  \xC3\xA9.xml\"\"\"\n",
       {"2:3: error: the project file cannot be read: character U+00E9 cannot stand here; in a "
        "text in double quotes write it \\u00E9 [PMC004]"}},
      {"# caf\xC3\xA9\ntop = \"caf\xC3\xA9.xml\"\nbaseline = 'caf\xC3\xA9'\n\"caf\\u00E9\" = 1\n",
       {"4:1: warning: unknown key \"caf\xC3\xA9\" of the project file [PMC003]"}},
      // The end of the file, where the reader places what is left open.
      {"top = '''a\n",
       {"2:1: error: the project file is not TOML: Error while parsing literal string: "
        "encountered end-of-file [PMC004]"}},
      {"[rules\nPMC702 = \"off\"\n",
       {"1:7: error: the project file is not TOML: Error while parsing table header: expected "
        "']', saw '\\n' [PMC004]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const pmc_harness::ProjectFile project = pmc_harness::readProjectFile("pmc-check.toml", c.text);
    EXPECT_EQ(shown(project.problems), c.problems);
    // The shown lines leave the file out, so it is checked here for each finding.
    for (const CheckProblem& problem : project.problems) EXPECT_EQ(problem.file, "pmc-check.toml");
  }
}

TEST(ProjectFileTest, PathPatternsMatchWithinAndAcrossFolders) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"legacy/**", "legacy/pmc.xml", true},
      {"legacy/**", "legacy/a/b/pmc.xml", true},
      {"legacy/**", "legacy", true},
      {"legacy/**", "new/pmc.xml", false},
      {"legacy/", "legacy/a/pmc.xml", true},
      {"*.xml", "pmc.xml", true},
      {"*.xml", "legacy/pmc.xml", false},
      {"**/*.xml", "pmc.xml", true},
      {"**/*.xml", "a/b/pmc.xml", true},
      {"pmc?.xml", "pmc2.xml", true},
      {"pmc?.xml", "pmc/.xml", false},
      {"a/*/c.xml", "a/b/c.xml", true},
      {"a/*/c.xml", "a/b/d/c.xml", false},
      {"*_old*", "pmc_old_2.xml", true},
      {"legacy/**/pmc.xml", "legacy/pmc.xml", true},
      {"pmc.xml", "PMC.xml", false},
  };
  // Patterns of many "**" against paths of many folders: each answer as for one "**".
  std::string manyAnyFolders, deepPath;
  // Forty "**" against sixty folders can be divided up in so many ways that a matcher trying each
  // of them would not finish in usable time. These cases therefore guard the running time of
  // pathMatches as well as its answers.
  for (int i = 0; i < 40; ++i) manyAnyFolders += "**/";
  for (int i = 0; i < 60; ++i) deepPath += "a/";
  const std::string deepMissing = manyAnyFolders + "x.xml";
  const std::string deepFound = deepPath + "x.xml";
  // Differs from the pattern only in its last name, so a mismatch shows only after all the folders
  // have been passed, which is the costly case.
  const std::string deepOther = deepPath + "y.xml";
  // The same strain within one name: eight "*a" and then "*b" are tried on 200 letters 'a' and a
  // 'c'. There is no 'b' to find, so each way of placing the stars fails.
  const std::string deepStars = manyAnyFolders + "*a*a*a*a*a*a*a*a*b";
  const std::string deepLong = deepPath + std::string(200, 'a') + "c";
  // The rows hold pointers into the strings above, so those strings must outlive the table and
  // must not be changed after this point.
  const Case deep[] = {
      {deepMissing.c_str(), deepFound.c_str(), true},
      {deepMissing.c_str(), deepOther.c_str(), false},
      {deepMissing.c_str(), "x.xml", true},
      {deepStars.c_str(), deepLong.c_str(), false},
  };
  // The two arrays differ in length and so in type; copying them into vectors lets one loop run
  // over both.
  for (const auto& table : {std::vector<Case>(std::begin(cases), std::end(cases)),
                            std::vector<Case>(std::begin(deep), std::end(deep))}) {
    for (const Case& c : table) {
      SCOPED_TRACE(std::string(c.pattern) + " " + c.path);
      EXPECT_EQ(pmc_harness::pathMatches(c.pattern, c.path), c.matches);
    }
  }
}

// A tree in a temporary folder with its project file, and a report of findings in its files.
class PolicyTest : public ::testing::Test {
 protected:
  // An empty project text writes nothing and removes nothing: the policy is then loaded from
  // whatever project file is already on disk. Tests that loop over cases must therefore remove the
  // file first, while the test on reloading relies on load("") reading the file it has just
  // written. The search starts in "soc", one folder below the project file.
  CheckPolicy load(const std::string& project, const PolicyOptions& options = {}) {
    if (!project.empty()) dir.write("pmc-check.toml", project);
    return pmc_harness::loadCheckPolicy((dir.path() / "soc").string(), options);
  }
  std::string file(const std::string& name) const { return (dir.path() / name).string(); }

  // GoogleTest makes a new fixture for each test, so tests do not see each other's files, but the
  // cases looped over inside one test share this folder.
  pmc_test::TempDir dir;
};

TEST_F(PolicyTest, CommandLineOverProjectFileOverInlineSuppression) {
  // A warning PMC702 and a note PMC404 in soc/pmc.xml, a warning PMC702 in soc/legacy/old.xml,
  // and a PMC702 warning that a comment suppresses with the suppression's own finding.
  struct Case {
    const char* name;
    std::string project;
    PolicyOptions options;
    // Each finding left, as "FILE RULE LEVEL", "+suppressed" when it is suppressed.
    std::vector<std::string> left;
  };
  PolicyOptions select702;
  select702.select = {"PMC702"};
  PolicyOptions ignore702;
  ignore702.ignore = {"PMC702"};
  PolicyOptions noInline;
  noInline.noInlineSuppressions = true;
  PolicyOptions noConfig;
  noConfig.noConfig = true;
  // PMC404 is both selected and ignored. Ignoring wins, so only the PMC702 findings are left;
  // PMC706 goes too, because it was not selected.
  PolicyOptions selectAndIgnore;
  selectAndIgnore.select = {"PMC702", "PMC404"};
  selectAndIgnore.ignore = {"PMC404"};
  // Shared by the case without a project file and the one with --no-config, which must give the
  // same result even though a project file that turns PMC702 off is on disk. The order is that of
  // the sources and, within each, of their findings.
  const std::vector<std::string> unchanged = {
      "pmc.xml PMC702 warning", "pmc.xml PMC404 note", "pmc.xml PMC702 warning +suppressed",
      "pmc.xml PMC706 warning", "legacy/old.xml PMC702 warning"};
  const Case cases[] = {
      {"no project file, no options", "", {}, unchanged},
      {"a level per rule",
       "[rules]\nPMC702 = \"error\"\nvalue-bits-uncovered = \"off\"\n",
       {},
       {"pmc.xml PMC702 error", "pmc.xml PMC702 error +suppressed", "pmc.xml PMC706 warning",
        "legacy/old.xml PMC702 error"}},
      {"an override for a folder, over [rules]",
       "[rules]\nPMC702 = \"error\"\n[[overrides]]\nfiles = [\"soc/legacy/**\"]\n"
       "rules = { PMC702 = \"off\" }\n",
       {},
       {"pmc.xml PMC702 error", "pmc.xml PMC404 note", "pmc.xml PMC702 error +suppressed",
        "pmc.xml PMC706 warning"}},
      {"the project file turns inline suppressions off",
       "inline-suppressions = false\n",
       {},
       {"pmc.xml PMC702 warning", "pmc.xml PMC404 note", "pmc.xml PMC702 warning",
        "legacy/old.xml PMC702 warning"}},
      {"the command line turns them off",
       "",
       noInline,
       {"pmc.xml PMC702 warning", "pmc.xml PMC404 note", "pmc.xml PMC702 warning",
        "legacy/old.xml PMC702 warning"}},
      {"a rule off drops its suppressed findings too",
       "[rules]\nPMC702 = \"off\"\n",
       {},
       {"pmc.xml PMC404 note", "pmc.xml PMC706 warning"}},
      {"--select over a rule the project file turns off",
       "[rules]\nPMC702 = \"off\"\n",
       select702,
       {"pmc.xml PMC702 warning", "pmc.xml PMC702 warning +suppressed",
        "legacy/old.xml PMC702 warning"}},
      {"--ignore over a level the project file gives",
       "[rules]\nPMC702 = \"error\"\n",
       ignore702,
       {"pmc.xml PMC404 note", "pmc.xml PMC706 warning"}},
      {"--ignore over --select",
       "",
       selectAndIgnore,
       {"pmc.xml PMC702 warning", "pmc.xml PMC702 warning +suppressed",
        "legacy/old.xml PMC702 warning"}},
      {"--no-config leaves the project file out", "[rules]\nPMC702 = \"off\"\n", noConfig,
       unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a case with an empty project text would run under the project file of the case
    // before it, since load writes only a text that is not empty. Removing a file that does not
    // exist is no error, so the first pass is fine.
    std::filesystem::remove(dir.path() / "pmc-check.toml");
    const CheckPolicy policy = load(c.project, c.options);
    EXPECT_EQ(shown(policy.problems), std::vector<std::string>{});
    CheckReport report;
    report.file = file("soc/top.xml");
    report.sources.resize(2);
    report.sources[0].file = file("soc/pmc.xml");
    report.sources[0].problems = {finding(file("soc/pmc.xml"), "PMC702", "attribute"),
                                  finding(file("soc/pmc.xml"), "PMC404", "bits")};
    report.sources[1].file = file("soc/legacy/old.xml");
    report.sources[1].problems = {finding(file("soc/legacy/old.xml"), "PMC702", "attribute")};
    CheckProblem suppressed = finding(file("soc/pmc.xml"), "PMC702", "attribute", 9);
    // The finding arrives already marked, with its reason; applyPolicy only decides whether the
    // mark still counts.
    suppressed.suppressed = true;
    suppressed.justification = "on purpose";
    report.sources[0].problems.push_back(suppressed);
    report.sources[0].problems.push_back(finding(file("soc/pmc.xml"), "PMC706", "unused", 8));
    pmc_harness::applyPolicy(report, policy);
    std::vector<std::string> left;
    for (const pmc_cfg_api::CheckedSource& source : report.sources) {
      for (const CheckProblem& problem : source.problems) {
        // The findings carry paths inside the temporary folder, so they are reduced to fixed names
        // that the expected lists can hold. The parent folder alone tells the two files apart.
        const std::string name =
            std::filesystem::path(problem.file).parent_path().filename() == "legacy"
                ? "legacy/old.xml"
                : "pmc.xml";
        left.push_back(name + " " + problem.rule + " " + pmc_cfg_api::levelName(problem.level) +
                       (problem.suppressed ? " +suppressed" : ""));
        if (!problem.suppressed) {
          EXPECT_EQ(problem.justification, "");
        }
      }
    }
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(PolicyTest, ErrorsStayErrorsAndFailOnDecidesWhenTheCheckFails) {
  struct Case {
    const char* project;
    // Without a value the project file's fail-on decides, and without that the default, under
    // which a warning and a note pass and an error fails. With a value the option wins: "note" in
    // the project file with error on the command line lets a PMC702 warning pass.
    std::optional<RuleLevel> failOnOption;
    std::vector<std::string> select;
    std::vector<std::string> rules;  // of the findings, at their own levels
    bool suppressed;                 // the findings are suppressed inline
    bool fails;
  };
  const Case cases[] = {
      {"", std::nullopt, {}, {"PMC702", "PMC404"}, false, false},
      {"", std::nullopt, {}, {"PMC101"}, false, true},
      {"fail-on = \"warning\"\n", std::nullopt, {}, {"PMC404"}, false, false},
      {"fail-on = \"warning\"\n", std::nullopt, {}, {"PMC702"}, false, true},
      {"fail-on = \"warning\"\n", std::nullopt, {}, {"PMC702"}, true, false},
      {"fail-on = \"note\"\n", std::nullopt, {}, {"PMC404"}, false, true},
      {"fail-on = \"note\"\n", RuleLevel::error, {}, {"PMC702", "PMC404"}, false, false},
      {"", RuleLevel::warning, {}, {"PMC702"}, false, true},
      // Raised to an error, a warning fails the check.
      {"[rules]\nPMC702 = \"error\"\n", std::nullopt, {}, {"PMC702"}, false, true},
      // An error stays, and fails, with only other rules selected.
      {"", std::nullopt, {"PMC404"}, {"PMC101"}, false, true},
  };
  for (const Case& c : cases) {
    // Reads the first rule of the case, so each case must name at least one.
    SCOPED_TRACE(std::string(c.project) + " " + c.rules.front());
    std::filesystem::remove(dir.path() / "pmc-check.toml");
    PolicyOptions options;
    options.failOn = c.failOnOption;
    options.select = c.select;
    const CheckPolicy policy = load(c.project, options);
    CheckReport report;
    for (const std::string& rule : c.rules) {
      // These findings belong to the report itself and not to one of its sources; applyPolicy has
      // to judge both places.
      report.problems.push_back(finding(file("soc/top.xml"), rule, "text"));
      report.problems.back().suppressed = c.suppressed;
    }
    // The result is true when the check fails, not when it succeeds.
    EXPECT_EQ(pmc_harness::applyPolicy(report, policy), c.fails);
    // Deciding on failure must not drop anything here: a suppressed finding stays in the report
    // with its mark, and so does an error whose rule was not selected.
    EXPECT_EQ(report.problems.size(), c.rules.size());
  }
}

TEST_F(PolicyTest, TheProjectFileIsFoundAboveTheTopLevelFileAndLoadedAgainWhenItChanges) {
  dir.write("soc/trace_sources.xml", "<trace_sources/>\n");
  // With a top-level file but no project file yet, the search gives an empty path instead of an
  // error.
  EXPECT_EQ(pmc_harness::findProjectFile((dir.path() / "soc").string()), "");
  dir.write("pmc-check.toml", "top = \"soc/trace_sources.xml\"\n");
  const std::string found = pmc_harness::findProjectFile((dir.path() / "soc").string());
  // Compared as paths and not as strings, so a different way of writing the separators does not
  // matter.
  EXPECT_EQ(std::filesystem::path(found), dir.path() / "pmc-check.toml");
  // "top" counts from the project file's folder, not from the folder the search began in: asked
  // from "soc", "soc/trace_sources.xml" must not become "soc/soc/trace_sources.xml".
  EXPECT_EQ(std::filesystem::path(pmc_harness::projectTopFile((dir.path() / "soc").string(), {})),
            dir.path() / "soc" / "trace_sources.xml");
  PolicyOptions noConfig;
  noConfig.noConfig = true;
  EXPECT_EQ(pmc_harness::projectTopFile((dir.path() / "soc").string(), noConfig), "");

  // The empty text leaves the project file written above in place, so this policy is read from it.
  const CheckPolicy policy = load("");
  EXPECT_TRUE(pmc_harness::checkPolicyIsCurrent(policy, (dir.path() / "soc").string()));
  dir.write("pmc-check.toml", "top = \"soc/trace_sources.xml\"\nfail-on = \"warning\"\n");
  EXPECT_FALSE(pmc_harness::checkPolicyIsCurrent(policy, (dir.path() / "soc").string()));
  const CheckPolicy again = load("");
  EXPECT_EQ(again.failOn, RuleLevel::warning);
  // One nearer the top-level file takes its place.
  dir.write("soc/pmc-check.toml", "");
  // The file that "again" was read from has not changed, yet the policy is out of date, because a
  // search from "soc" now ends at the nearer file. Even an empty project file counts, so comparing
  // the contents of the old file alone would not be enough.
  EXPECT_FALSE(pmc_harness::checkPolicyIsCurrent(again, (dir.path() / "soc").string()));

  // A --config or baseline that cannot be read is an error of the check.
  PolicyOptions missing;
  missing.configFile = file("none.toml");
  missing.baseline = file("none-base.toml");
  // Both files are tried in the same load, so the first failure does not hide the second. Position
  // 0:0 stands for a finding that has no place in a text.
  const CheckPolicy broken = pmc_harness::loadCheckPolicy(dir.path().string(), missing);
  EXPECT_EQ(
      shown(broken.problems),
      (std::vector<std::string>{"0:0: error: cannot read the project file: no such file [PMC004]",
                                "0:0: error: cannot read the baseline: no such file [PMC004]"}));
}

TEST_F(PolicyTest, ABaselineKeepsItsFindingsThroughAnEditAboveThemAndReportsStaleEntries) {
  // The findings as first recorded, in an order the baseline sorts, one of them twice.
  const auto reportAt = [&](std::size_t shift) {
    // The shift imitates lines inserted above the findings. It moves their own positions and also
    // the line number quoted inside the PMC405 text, so a baseline that kept either of them would
    // no longer match after the edit.
    CheckReport report;
    report.file = file("soc/top.xml");
    report.sources.resize(1);
    report.sources[0].file = file("soc/pmc.xml");
    report.sources[0].problems = {
        finding(file("soc/pmc.xml"), "PMC702", "attribute \"x\" is ignored", 7 + shift),
        finding(file("soc/pmc.xml"), "PMC405",
                "register \"A\" is given again (the first is on line " + std::to_string(3 + shift) +
                    ")",
                9 + shift),
        finding(file("soc/pmc.xml"), "PMC702", "attribute \"x\" is ignored", 8 + shift),
        finding(file("soc/pmc.xml"), "PMC101", "file \"gone.xml\" not found", 2 + shift),
    };
    // Only the PMC405 finding, second in the list, has an element path, so the baseline is tested
    // with entries that have an element and entries that have none.
    report.sources[0].problems[1].elementPath = "trace_source/register_set[@name='S']/register[2]";
    return report;
  };
  PolicyOptions write;
  write.writeBaseline = file("base.toml");
  CheckReport recorded = reportAt(0);
  // The baseline is written while the policy is applied. The check still fails, because the PMC101
  // error is left over.
  EXPECT_TRUE(pmc_harness::applyPolicy(recorded, load("", write)));
  const std::string expected =
      "# Findings that pmc-host check --baseline leaves out: written by check --write-baseline,\n"
      "# one entry a line, sorted. Remove an entry to see its findings again.\n"
      "findings = [\n"
      "  { file = \"soc/pmc.xml\", rule = \"PMC405\", element = "
      "\"trace_source/register_set[@name='S']/register[2]\", text = \"register \\\"A\\\" is given "
      "again (the first is on line ?)\" },\n"
      "  { file = \"soc/pmc.xml\", rule = \"PMC702\", text = \"attribute \\\"x\\\" is ignored\", "
      "count = 2 },\n"
      "]\n";
  EXPECT_EQ(readText(dir.path() / "base.toml"), expected);
  // Only the error is left: errors are never baselined.
  EXPECT_EQ(shown(recorded.sources[0].problems),
            std::vector<std::string>{"2:4: error: file \"gone.xml\" not found [PMC101]"});
  // Writing again gives the same bytes.
  CheckReport twice = reportAt(0);
  // This needs a new report, since the first call took the recorded findings out of its own. The
  // file already exists here, so the same bytes show that it is replaced and not added to.
  pmc_harness::applyPolicy(twice, load("", write));
  EXPECT_EQ(readText(dir.path() / "base.toml"), expected);

  // A baseline that cannot be written is an error of the check, and no file is left.
  PolicyOptions nowhere;
  nowhere.writeBaseline = file("no-such-folder/base.toml");
  CheckReport unwritten = reportAt(0);
  EXPECT_TRUE(pmc_harness::applyPolicy(unwritten, load("", nowhere)));
  // Stops the test if the count is wrong, because the next lines read the first element. The
  // finding is put on the report itself, as it belongs to none of the checked sources.
  ASSERT_EQ(unwritten.problems.size(), 1u);
  EXPECT_EQ(unwritten.problems[0].rule, "PMC004");
  // A search from the end that may only match at position 0 is a test for "starts with". What
  // follows the prefix is not compared, only printed on failure.
  EXPECT_EQ(unwritten.problems[0].text.rfind("cannot write the baseline: cannot create a "
                                             "temporary file beside it: ",
                                             0),
            0u)
      << unwritten.problems[0].text;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-folder"));

  PolicyOptions use;
  use.baseline = file("base.toml");
  // Five lines inserted above every finding: the baseline still holds them all.
  CheckReport shifted = reportAt(5);
  EXPECT_TRUE(pmc_harness::applyPolicy(shifted, load("", use)));
  EXPECT_EQ(shown(shifted.sources[0].problems),
            std::vector<std::string>{"7:4: error: file \"gone.xml\" not found [PMC101]"});
  // Every entry found all of its findings, so none is reported as stale.
  EXPECT_EQ(shown(shifted.problems), std::vector<std::string>{});

  // One PMC702 fixed, the PMC405 fixed: its entry matches none, the other one of its two.
  CheckReport fixed = reportAt(0);
  fixed.sources[0].problems.erase(fixed.sources[0].problems.begin(),
                                  fixed.sources[0].problems.begin() + 2);
  pmc_harness::applyPolicy(fixed, load("", use));
  EXPECT_EQ(shown(fixed.problems),
            (std::vector<std::string>{
                "4:3: warning: baseline entry of PMC405 in \"soc/pmc.xml\" matches no finding "
                "[PMC005]",
                "5:3: warning: baseline entry of PMC702 in \"soc/pmc.xml\" matches 1 of its 2 "
                "findings [PMC005]"}));
  // A stale entry is reported in the baseline file, where it has to be removed, and not in the
  // source it names.
  EXPECT_EQ(fixed.problems.front().file, file("base.toml"));

  // An entry keyed without an element holds the finding whatever element it is of; an entry of
  // a file that this check did not read is not judged.
  dir.write("base.toml",
            "findings = [\n"
            "  { file = \"soc/pmc.xml\", rule = \"PMC405\", text = \"register \\\"A\\\" is given "
            "again (the first is on line ?)\" },\n"
            "  { file = \"soc/pmc.xml\", rule = \"PMC702\", text = \"attribute \\\"x\\\" is "
            "ignored\", count = 2 },\n"
            "  { file = \"other/top.xml\", rule = \"PMC702\", text = \"t\" },\n"
            "]\n");
  CheckReport other = reportAt(1);
  pmc_harness::applyPolicy(other, load("", use));
  EXPECT_EQ(shown(other.problems), std::vector<std::string>{});
  // The finding left is the PMC101 error; the PMC405 and both PMC702 are held by the entries.
  EXPECT_EQ(other.sources[0].problems.size(), 1u);
}

TEST(BaselineTest, EveryFormThatCannotBeReadIsAFindingAtItsPlace) {
  struct Case {
    const char* text;
    std::vector<std::string> problems;
    // How many entries the reader hands on. In the cases below, entries with an unknown key or a
    // value that cannot be used are not among them.
    std::size_t entries;
  };
  // An empty list is a valid baseline, but a text without "findings" is an error. Of an entry's
  // keys only "rule" is required. Unlike in the project file, an unknown key is an error here and
  // not a warning. One entry can give several findings: in { rule = 7, lines = 3 } the value at
  // 4:12 and the key at 4:15 are both reported.
  const Case cases[] = {
      {"findings = []\n", {}, 0},
      {"findings = [ { rule = \"PMC702\" } ]\n", {}, 1},
      {"", {"0:0: error: the baseline holds no \"findings\" [PMC004]"}, 0},
      {"findings = 1\n", {"1:12: error: \"findings\" must be an array of entries [PMC004]"}, 0},
      {"finding = []\nfindings = [ { rule = \"PMC702\", txt = \"t\" } ]\n",
       {"1:1: error: unknown key \"finding\" of the baseline (did you mean \"findings\"?) [PMC004]",
        "2:33: error: unknown key \"txt\" of a baseline entry (did you mean \"text\"?) [PMC004]"},
       0},
      {"findings = [ { rule = \"PMC702\", text = \"caf\xC3\xA9\" } ]\n", {}, 1},
      {"findings = [ { rule = \"PMC702\", \"t\xC3\xA9xt\" = \"\" } ]\n",
       {"1:35: error: the baseline cannot be read: character U+00E9 cannot stand here; in a text "
        "in double quotes write it \\u00E9 [PMC004]"},
       0},
      {"findings = [ 1 ]\nextra = 2\n",
       {"1:14: error: an entry of the baseline must be a table [PMC004]",
        "2:1: error: unknown key \"extra\" of the baseline [PMC004]"},
       0},
      {"findings = [\n  { file = \"a\", text = \"t\" },\n  { rule = \"PMC702\", count = 0 },\n"
       "  { rule = 7, lines = 3 },\n]\n",
       {"2:3: error: a baseline entry needs its \"rule\" [PMC004]",
        "3:30: error: \"count\" of a baseline entry must be a number from 1 [PMC004]",
        "4:12: error: \"rule\" of a baseline entry must be a text in quotes [PMC004]",
        "4:15: error: unknown key \"lines\" of a baseline entry [PMC004]"},
       0},
      // What is left open is placed at the file's end, past its last line's break.
      {"findings = [\n",
       {"2:1: error: the baseline is not TOML: Error while parsing array: "
        "encountered end-of-file [PMC004]"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const pmc_harness::Baseline baseline = pmc_harness::readBaseline("base.toml", c.text);
    // Checked together with the number of entries below, so a case cannot pass by reporting the
    // right problem while still handing on the bad entry.
    EXPECT_EQ(shown(baseline.problems), c.problems);
    EXPECT_EQ(baseline.entries.size(), c.entries);
  }
}
}  // namespace
