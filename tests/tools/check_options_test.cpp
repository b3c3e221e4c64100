// Runs `pmc-host check` in a folder of configuration files, as a user or a CI job does there: the
// top-level file it takes without FILE, standard input, the options that choose how much it
// prints, the CI formats and the paths that the compiler-style formats print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"

namespace {
std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::string withSeparators(std::string path) {
#if defined(_WIN32)
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

// A source "pmc" in pmc.xml with two misspelt elements (PMC701) and a script in register mode
// (PMC502), listed by the folder's trace_sources.xml.
const std::string warnedSource =
    pmc_test::sourceXml("pmc", pmc_test::pmcRegisters + "  <confg/>\n  <confg/>\n" +
                                   "  <script name=\"pmc_trace.py\" enable_func=\"e\" "
                                   "disable_func=\"d\"/>\n");
const std::string listing = pmc_test::topLevelXml({{"pmc", "pmc.xml"}});

const std::string warnings =
    "pmc.xml:6:4: warning: element \"confg\" is ignored (did you mean \"config\"?) [PMC701]\n"
    "pmc.xml:7:4: warning: element \"confg\" is ignored (did you mean \"config\"?) [PMC701]\n"
    "pmc.xml:8:4: warning: script element is ignored: the file declares register sets, so the "
    "source is in register mode [PMC502]\n";
const std::string summary = "check     ok: 1 source, 0 errors, 3 warnings\n";

class CheckOptionsTest : public ::testing::Test {
 protected:
  CheckOptionsTest() {
    dir.write("trace_sources.xml", listing);
    dir.write("pmc.xml", warnedSource);
  }

  // Runs the harness with `arguments` (quoted for the shell already) in `folder` (the fixture's
  // by default), the log switches off, with `environment` ("NAME=VALUE" each) set and
  // `input` as its standard input.
  pmc_test::ShellRun run(const std::string& arguments, const std::string& input = "",
                         const std::vector<std::string>& environment = {},
                         std::string folder = "") const {
    if (folder.empty()) folder = dir.path().string();
    pmc_test::TempDir scratch;
    const std::string errors = (scratch.path() / "stderr.txt").string();
    const std::string inputFile = scratch.write("stdin.txt", input);
#if defined(_WIN32)
    std::string command =
        "cd /d " + inQuotes(folder) +
        " && set \"TRACE_SRC_CFG_API_DEBUG_PMC=\" && set \"TRACE_SRC_DEBUG_PMC=\"" +
        " && set \"NO_COLOR=\" && set \"FORCE_COLOR=\" && ";
    for (const std::string& setting : environment) command += "set \"" + setting + "\" && ";
#else
    std::string command =
        "cd " + inQuotes(folder) +
        " && env -u TRACE_SRC_CFG_API_DEBUG_PMC -u TRACE_SRC_DEBUG_PMC -u NO_COLOR "
        "-u FORCE_COLOR ";
    for (const std::string& setting : environment) command += inQuotes(setting) + " ";
#endif
    command += inQuotes(PMC_HOST_EXE) + " " + arguments + " <" + inQuotes(inputFile) + " 2>" +
               inQuotes(errors);
    pmc_test::ShellRun ran = pmc_test::runShellCommand(command, errors);
    EXPECT_TRUE(ran.started) << command;
    // Standard error is a text stream, whose lines end in CR LF on Windows.
    for (std::size_t at = ran.errors.find("\r\n"); at != std::string::npos;
         at = ran.errors.find("\r\n", at)) {
      ran.errors.erase(at, 1);
    }
    return ran;
  }

  pmc_test::TempDir dir;
};

TEST_F(CheckOptionsTest, WithoutFileTheCheckTakesTheCurrentFoldersTopLevelFile) {
  const pmc_test::ShellRun here = run("check --format=gcc");
  EXPECT_EQ(here.status, 0) << here.errors;
  EXPECT_EQ(here.out, warnings + summary);
  // --top names the file of the current folder.
  dir.write("other.xml", pmc_test::topLevelXml({{"pmc", "gone.xml"}}));
  const pmc_test::ShellRun other = run("--top other.xml check --format=gcc --quiet");
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out.rfind("other.xml:2:", 0), 0u) << other.out;

  // A folder without one is a usage error that says so, and nothing is checked.
  pmc_test::TempDir empty;
  for (const std::string arguments : {"check", "--json check --format=gcc"}) {
    SCOPED_TRACE(arguments);
    const pmc_test::ShellRun none = run(arguments, "", {}, empty.path().string());
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.errors,
              "pmc-host: check: no trace_sources.xml in the current folder; give the top-level "
              "file's path (check FILE)\n");
  }
}

TEST_F(CheckOptionsTest, ASourcesFileGivenAsTheTopLevelFileIsAnError) {
  const pmc_test::ShellRun source = run("check --format=gcc pmc.xml");
  EXPECT_EQ(source.status, 1);
  EXPECT_EQ(source.out,
            "pmc.xml:1:2: error: top-level file \"pmc.xml\" is a source's file (its top element "
            "is trace_source), not a list of sources [PMC204]\n"
            "check     FAILED: 0 sources, 1 error, 0 warnings\n");
  // A list whose own element is named trace_source is still a list.
  dir.write("named.xml",
            "<trace_source>\n  <trace_source instanceName=\"pmc\" "
            "configPath=\"pmc.xml\"/>\n</trace_source>\n");
  const pmc_test::ShellRun named = run("check --format=gcc named.xml");
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, warnings + summary);
}

TEST_F(CheckOptionsTest, StandardInputIsTheTopLevelFileAndTheOthersComeFromDisk) {
  const std::string misspelt = pmc_test::topLevelXml({{"pmc", "pcm.xml"}});
  const std::string notFound =
      "trace_sources.xml:2:48: error: file \"pcm.xml\" not found (did you mean \"pmc.xml\"?)";
  // The text on standard input is checked, not the file's bytes on disk.
  const pmc_test::ShellRun piped = run("check --format=gcc -", misspelt);
  EXPECT_EQ(piped.status, 1) << piped.errors;
  EXPECT_EQ(piped.out.rfind(notFound, 0), 0u) << piped.out;
  // The source's file it names is read from disk.
  const pmc_test::ShellRun clean = run("check --format=gcc -", listing);
  EXPECT_EQ(clean.status, 0) << clean.errors;
  EXPECT_EQ(clean.out, warnings + summary);
  // --stdin-filename names the file it stands for, in a folder below.
  dir.write("sub/top.xml", "<trace_sources/>\n");
  dir.write("sub/pmc.xml", pmc_test::sourceXml("pmc", pmc_test::pmcRegisters));
  const pmc_test::ShellRun named =
      run("check --format=gcc --stdin-filename sub/top.xml -", misspelt);
  EXPECT_EQ(named.status, 1) << named.errors;
  EXPECT_EQ(
      named.out.rfind(withSeparators("sub/top.xml:2:48: error: file \"pcm.xml\" not found"), 0), 0u)
      << named.out;

  // What standard input cannot do is a usage error.
  struct Case {
    std::string arguments;
    std::string error;
  };
  const Case cases[] = {
      {"check --fix -",
       "pmc-host: --fix rewrites files, not standard input; give the file's "
       "path for \"check\"\n"},
      {"check --stdin-filename x.xml",
       "pmc-host: --stdin-filename names what standard input holds, for \"check -\" only\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const pmc_test::ShellRun refused = run(c.arguments, listing);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.errors, c.error);
    EXPECT_EQ(refused.out, "");
  }
}

TEST_F(CheckOptionsTest, QuietLeavesOutTheSummaryAndStatisticsCountEachRule) {
  const std::string counts = "1  PMC502  script-ignored\n2  PMC701  element-ignored\n";
  struct Case {
    std::string arguments;
    std::string out;
  };
  const Case cases[] = {
      {"check --format=gcc --quiet", warnings},
      {"check --format=gcc --statistics", warnings + counts + summary},
      {"check --format=gcc --statistics --quiet", warnings + counts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const pmc_test::ShellRun ran = run(c.arguments);
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.out, c.out);
  }
  // The plain format's quiet output: each problem with its line and caret, nothing else.
  const pmc_test::ShellRun plain = run("check --quiet");
  EXPECT_EQ(plain.out.find("check "), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("  source    "), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("element \"confg\" is ignored"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("[PMC701]\n  6 |   <confg/>\n"), std::string::npos) << plain.out;
  // A clean tree prints nothing at all when quiet.
  dir.write("pmc.xml", pmc_test::sourceXml("pmc", pmc_test::pmcRegisters));
  EXPECT_EQ(run("check --format=gcc --quiet").out, "");
  // A count per rule has no place in a document.
  for (const std::string format : {"sarif", "json", "github", "checkstyle"}) {
    const pmc_test::ShellRun document = run("check --statistics --format=" + format);
    EXPECT_EQ(document.status, 2) << format;
    EXPECT_EQ(document.errors, "pmc-host: --statistics needs the plain or gcc format\n") << format;
  }
}

TEST_F(CheckOptionsTest, ForceColorColoursAPipeUnlessTheCommandLineSaysOtherwise) {
  struct Case {
    std::string options;
    std::vector<std::string> environment;
    bool coloured;
  };
  const Case cases[] = {
      {"", {}, false},
      {"", {"FORCE_COLOR=1"}, true},
      {"", {"FORCE_COLOR=0"}, true},  // any text but the empty one
      {"", {"FORCE_COLOR="}, false},
      {"", {"FORCE_COLOR=1", "NO_COLOR=1"}, true},
      {"", {"NO_COLOR=1"}, false},
      {"--color=never", {"FORCE_COLOR=1"}, false},
      {"--color=always", {"NO_COLOR=1"}, true},
  };
  for (const Case& c : cases) {
    std::string label = c.options;
    for (const std::string& setting : c.environment) label += " " + setting;
    SCOPED_TRACE(label);
    const pmc_test::ShellRun ran = run("check " + c.options, "", c.environment);
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.out.find("\x1b[") != std::string::npos, c.coloured) << ran.out;
  }
}

TEST_F(CheckOptionsTest, GithubAndCheckstyleFormatsNameTheFilesFromTheCurrentFolder) {
  const pmc_test::ShellRun github = run("check --format=github");
  EXPECT_EQ(github.status, 0) << github.errors;
  EXPECT_EQ(github.out,
            "::warning file=pmc.xml,line=6,col=4,title=PMC701::element \"confg\" is ignored (did "
            "you mean \"config\"?)\n"
            "::warning file=pmc.xml,line=7,col=4,title=PMC701::element \"confg\" is ignored (did "
            "you mean \"config\"?)\n"
            "::warning file=pmc.xml,line=8,col=4,title=PMC502::script element is ignored: the "
            "file declares register sets, so the source is in register mode\n");
  const pmc_test::ShellRun checkstyle = run("check --format=checkstyle");
  EXPECT_EQ(checkstyle.status, 0) << checkstyle.errors;
  EXPECT_EQ(checkstyle.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle ", 0), 0u)
      << checkstyle.out;
  EXPECT_NE(checkstyle.out.find("  <file name=\"pmc.xml\">\n    <error line=\"6\" column=\"4\" "
                                "severity=\"warning\" message=\"element &quot;confg&quot; is "
                                "ignored"),
            std::string::npos)
      << checkstyle.out;
  // An error makes both fail as the others do.
  dir.write("pmc.xml", "<trace_source name=\"pmc\">\n");
  EXPECT_EQ(run("check --format=github").status, 1);
  EXPECT_EQ(run("check --format=checkstyle").status, 1);
}

TEST_F(CheckOptionsTest, PathsAreRelativeUnderTheCurrentFolderAndAbsoluteElsewhere) {
  dir.write("tree/trace_sources.xml", listing);
  dir.write("tree/pmc.xml", warnedSource);
  const std::string tree = (dir.path() / "tree").string();
  const std::string fromBelow = withSeparators("tree/pmc.xml:6:4: ");
  const std::string fromAbove = withSeparators(tree + "/pmc.xml:6:4: ");
  pmc_test::TempDir elsewhere;
  // A path as a property of a workflow command holds it: ':' as "%3A" (a drive's).
  const auto inProperty = [](std::string path) {
    for (std::size_t at = path.find(':'); at != std::string::npos; at = path.find(':', at)) {
      path.replace(at, 1, "%3A");
    }
    return withSeparators(path);
  };
  struct Case {
    std::string arguments;
    std::string folder;
    std::string head;  // what the first line starts with
  };
  const Case cases[] = {
      {"check --format=gcc tree/trace_sources.xml", "", fromBelow},
      {"check --format=gcc " + inQuotes(tree + "/trace_sources.xml"), "", fromBelow},
      {"check --format=gcc " + inQuotes(tree + "/trace_sources.xml"), elsewhere.path().string(),
       fromAbove},
      {"check --format=github tree/trace_sources.xml", "",
       "::warning file=" + withSeparators("tree/pmc.xml") + ",line=6,"},
      {"check --format=github " + inQuotes(tree + "/trace_sources.xml"), elsewhere.path().string(),
       "::warning file=" + inProperty(tree) + withSeparators("/pmc.xml")},
      // The plain format keeps the paths as the check found them.
      {"check tree/trace_sources.xml", "",
       "check     ok: 1 source, 0 errors, 3 warnings\n  "
       "top-level " +
           withSeparators(tree + "/trace_sources.xml")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + " in " + c.folder);
    const pmc_test::ShellRun ran = run(c.arguments, "", {}, c.folder);
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.out.rfind(c.head, 0), 0u) << ran.out;
  }
  const pmc_test::ShellRun checkstyle = run("check --format=checkstyle tree/trace_sources.xml");
  EXPECT_NE(checkstyle.out.find("<file name=\"" + withSeparators("tree/pmc.xml") + "\">"),
            std::string::npos)
      << checkstyle.out;
}
}  // namespace
