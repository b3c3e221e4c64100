// Runs pmc-host with command lines as a user types them and checks how each ends: its exit
// status, the first line of its standard error and the head of its standard output.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "json_line_members.h"
#include "support/shell_command.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"

namespace {
using pmc_tools_test::text;

const std::string harnessPath = PMC_HOST_EXE;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Runs the harness with `arguments` (quoted for the shell already), the log switches off.
pmc_test::ShellRun runHarness(const std::string& arguments) {
  pmc_test::TempDir scratch;
  const std::string errorPath = (scratch.path() / "stderr.txt").string();
  pmc_test::ShellRun run = pmc_test::runWithoutLogSwitches(harnessPath, arguments, errorPath);
  if (!run.started) ADD_FAILURE() << "cannot run " << harnessPath << " " << arguments;
  return run;
}

std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A collateral root whose top-level file lists "pmc", with a misspelt element, and "gone",
// whose file is missing.
class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    dir.write("top.xml", pmc_test::topLevelXml({{"pmc", "pmc.xml"}, {"gone", "gone.xml"}}));
    dir.write("pmc.xml", pmc_test::sourceXml("pmc", pmc_test::pmcRegisters + "  <confg/>\n"));
  }

  std::string top() const { return quoted((dir.path() / "top.xml").string()); }

  pmc_test::TempDir dir;
};

TEST_F(CliTest, EachCommandLineEndsWithItsStatusAndItsFirstLines) {
  struct Case {
    std::string arguments;
    int status;
    std::string errorLine;  // the first line of standard error, exactly
    std::string outHead;    // what standard output starts with
  };
  const Case cases[] = {
      {"--help", 0, "", "Usage: pmc-host [options] [command [argument]]...\n"},
      {"-h", 0, "", "Usage: pmc-host [options] [command [argument]]...\n"},
      {"help", 0, "", "Usage: pmc-host [options] [command [argument]]...\n"},
      {"help init", 0, "", "Usage: pmc-host [options] [command [argument]]...\n"},
      {"check --help", 0, "", "Usage: pmc-host [options] check [--format=FORMAT]"},
      {"help check", 0, "", "Usage: pmc-host [options] check [--format=FORMAT]"},
      {"--json check --help", 0, "", "Usage: pmc-host [options] check [--format=FORMAT]"},
      {"lsp --help", 0, "", "Usage: pmc-host [options] lsp\n"},
      {"help lsp", 0, "", "Usage: pmc-host [options] lsp\n"},
      {"help help", 0, "", "Usage: pmc-host help [COMMAND]\n"},
      // "--" ends the options: what follows is a command word, even when it looks like one.
      {"-- name", 0, "", "name      pmc_cfg_api\n"},
      {"--json -- name", 0, "", R"({"cmd":"name","name":"pmc_cfg_api"})"},
      {"-- --json", 2, "pmc-host: unknown command '--json'", ""},
      // A bare --color is --color=always, and leaves the command word after it alone.
      {"--color name", 0, "", "name      pmc_cfg_api\n"},
      {"--color=never name", 0, "", "name      pmc_cfg_api\n"},
      {"--color=sometimes name", 2,
       "pmc-host: --color must be always, never or auto, not 'sometimes'", ""},
      {"--bogus", 2, "pmc-host: unknown option '--bogus' (see --help)", ""},
      {"--bogus=1 name", 2, "pmc-host: unknown option '--bogus' (see --help)", ""},
      {"-x", 2, "pmc-host: unknown option '-x' (see --help)", ""},
      {"check --bogus", 2, "pmc-host: unknown option '--bogus' (see --help)", ""},
      {"lsp --bogus", 2, "pmc-host: unknown option '--bogus' (see --help)", ""},
      {"check --format=xml", 2,
       "pmc-host: --format must be plain, gcc, sarif, json, github or checkstyle, not 'xml'", ""},
      {"check --statistics --format=sarif", 2,
       "pmc-host: --statistics needs the plain or gcc format", ""},
      {"--stdin-filename x.xml name", 2,
       "pmc-host: --stdin-filename names what standard input holds, for \"check -\" only", ""},
      {"--changed name", 2, "pmc-host: --changed is an option of check: check --changed FILE...",
       ""},
      {"check --changed -", 2, "pmc-host: check --changed takes the paths of files, not \"-\"", ""},
      {"check --changed", 0, "", ""},
      // The rules and levels of check, by code or readable name.
      {"check --select foo", 2, "pmc-host: --select: unknown rule 'foo'", ""},
      {"check --select attribute-ignord", 2,
       "pmc-host: --select: unknown rule 'attribute-ignord' (did you mean \"attribute-ignored\"?)",
       ""},
      {"check --ignore PMC702,Field-Overlap", 2,
       "pmc-host: --ignore: unknown rule 'Field-Overlap' (did you mean \"fields-overlap\"?)", ""},
      {"check --ignore pmc702", 2,
       "pmc-host: --ignore: unknown rule 'pmc702' (did you mean \"PMC702\"?)", ""},
      {"check --select PMC7022", 2, "pmc-host: --select: unknown rule 'PMC7022'", ""},
      {"check --select PMC702,", 2,
       "pmc-host: --select needs rules, codes or names parted by commas, not 'PMC702,'", ""},
      {"check --ignore file-not-found", 2,
       "pmc-host: --ignore: PMC101 stays an error: initialisation fails on its findings, so they "
       "are always reported",
       ""},
      {"check --fail-on=warn", 2, "pmc-host: --fail-on must be error, warning or note, not 'warn'",
       ""},
      {"check --fail-on=off", 2, "pmc-host: --fail-on must be error, warning or note, not 'off'",
       ""},
      {"check --config a.toml --no-config", 2,
       "pmc-host: --config names a project file, which --no-config leaves out; give one of them",
       ""},
      {"check --changed --write-baseline b.toml", 2,
       "pmc-host: --write-baseline records the findings of one tree, not of --changed", ""},
      {"check --baseline", 2, "pmc-host: option --baseline needs a value", ""},
      {"--plugin", 2, "pmc-host: option --plugin needs a value", ""},
      {"--json=yes name", 2, "pmc-host: option --json takes no value", ""},
      {"help bogus", 2, "pmc-host: help: unknown command 'bogus' (see --help)", ""},
      {"help check lsp", 2, "pmc-host: help takes one command; unexpected 'lsp'", ""},
      {"lsp init", 2, "pmc-host: lsp takes no further commands; unexpected 'init'", ""},
      // --stdio belongs to lsp, takes no value and leaves the rest of the line as it was.
      {"lsp --stdio --help", 0, "", "Usage: pmc-host [options] lsp\n"},
      {"lsp --stdio=yes", 2, "pmc-host: option --stdio takes no value", ""},
      {"--stdio lsp", 2, "pmc-host: unknown option '--stdio' (see --help)", ""},
      {"--stdio name", 2, "pmc-host: unknown option '--stdio' (see --help)", ""},
      {"lsp --stdio init", 2, "pmc-host: lsp takes no further commands; unexpected 'init'", ""},
      {"lsp --version", 0, "", "pmc-host "},
      {"--script - lsp", 2,
       "pmc-host: commands come from the script given with --script; unexpected 'lsp'", ""},
      {"--script - name", 2,
       "pmc-host: commands come from the script given with --script; unexpected 'name'", ""},
      // After the first command word every word is the session's, as it was given.
      {"name --json", 2, "pmc-host: unknown command '--json'", ""},
      {"config -1", 0, "", "config -1\n"},
      // A word that starts with '/' is a path, on Windows too, where it names the drive's root.
      {"--format=gcc check /no-such-folder/top.xml", 1, "", "pmc-host: error: top-level file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const pmc_test::ShellRun run = runHarness(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_EQ(firstLine(run.errors), c.errorLine);
    if (!c.errorLine.empty()) {
      EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    }
    EXPECT_EQ(run.out.compare(0, c.outHead.size(), c.outHead), 0) << run.out;
  }
}

TEST_F(CliTest, TheHelpTextsNameTheirCommandsAndOptions) {
  const std::string global = runHarness("--help").out;
  for (const char* entry : {"\n  check ", "\n  lsp ", "\n  help ", "\n  --color[=WHEN] ",
                            "\n  --plugin PATH ", "\n  --script FILE|- ", "\nExit status: "}) {
    EXPECT_NE(global.find(entry), std::string::npos) << entry << "\n" << global;
  }
  EXPECT_EQ(runHarness("help").out, global);
  const std::string check = runHarness("check --help").out;
  EXPECT_EQ(runHarness("help check").out, check);
  for (const char* entry :
       {"\n  --format FORMAT ", "\n  --fix ", "\n  --json ", "FILE", "\n  --select RULES ",
        "\n  --ignore RULES ", "\n  --fail-on LEVEL ", "\n  --config FILE ", "\n  --no-config ",
        "\n  --baseline FILE ", "\n  --write-baseline FILE "}) {
    EXPECT_NE(check.find(entry), std::string::npos) << entry << "\n" << check;
  }
  EXPECT_EQ(check.find("--collateral-root DIR"), std::string::npos) << check;
  EXPECT_EQ(runHarness("help lsp").out, runHarness("lsp --help").out);
  EXPECT_NE(runHarness("lsp --help").out.find("\n  --stdio "), std::string::npos);
  // The server's --version is the harness's: both versions, the plug-in's as it answers it.
  EXPECT_EQ(runHarness("lsp --version").out, runHarness("--version").out);
}

// Editors' clients start the server with flags of their own; each line here serves a whole
// session (initialize, shutdown, exit) and ends with status 0, its answers on standard output.
TEST_F(CliTest, TheLanguageServerServesWithTheFlagsClientsAdd) {
  std::string session;
  for (const std::string body :
       {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,)"
        R"("rootUri":null,"capabilities":{}}})",
        R"({"jsonrpc":"2.0","method":"initialized","params":{}})",
        R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})",
        R"({"jsonrpc":"2.0","method":"exit"})"}) {
    session += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  dir.write("session.txt", session);
  const std::string input = " < " + quoted((dir.path() / "session.txt").string());
  for (const char* arguments : {"lsp", "lsp --stdio", "--json lsp --stdio"}) {
    SCOPED_TRACE(arguments);
    const pmc_test::ShellRun run = runHarness(arguments + input);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.out.rfind("Content-Length: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(R"("id":1,"result":{"capabilities":)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"({"jsonrpc":"2.0","id":2,"result":null})"), std::string::npos)
        << run.out;
  }
}

TEST_F(CliTest, CheckTakesItsOptionsAndOneFileBeforeTheCommandsAfterIt) {
  // A bare --color before the command word colours the check.
  const pmc_test::ShellRun coloured = runHarness("--color check " + top());
  EXPECT_EQ(coloured.status, 1) << coloured.errors;
  EXPECT_NE(coloured.out.find("\x1b[1;31merror:\x1b[0m"), std::string::npos) << coloured.out;

  // After "--" a FILE may start with '-'; the one here is not there.
  const pmc_test::ShellRun dashed = runHarness("check -- -top.xml");
  EXPECT_EQ(dashed.status, 1) << dashed.errors;
  EXPECT_NE(dashed.out.find("\"-top.xml\" not found"), std::string::npos) << dashed.out;

  const pmc_test::ShellRun twoFiles = runHarness("check " + top() + " other.xml");
  EXPECT_EQ(twoFiles.status, 2);
  EXPECT_EQ(firstLine(twoFiles.errors),
            "pmc-host: check takes one top-level file; unexpected 'other.xml'");

  // Options after FILE still count; the first command word ends them.
  const pmc_test::ShellRun thenName = runHarness("check " + top() + " --format=gcc name");
  EXPECT_EQ(thenName.status, 1) << thenName.errors;
  EXPECT_NE(thenName.out.find("pmc.xml:"), std::string::npos) << thenName.out;
  EXPECT_NE(thenName.out.find("\nname      pmc_cfg_api\n"), std::string::npos) << thenName.out;
}

// The check's line holds each problem as the plug-in's report has it, what --json once left out
// included: the name a lookup missed, and the one name that was likely meant.
TEST_F(CliTest, TheJsonCheckLineCarriesTheLookupAndTheSuggestion) {
  const pmc_test::ShellRun run = runHarness("--json check " + top());
  EXPECT_EQ(run.status, 1) << run.errors;
  rapidjson::Document line;
  line.Parse(run.out.c_str());
  ASSERT_TRUE(line.IsObject()) << run.out;
  const rapidjson::Value& sources = line["sources"];
  ASSERT_TRUE(sources.IsArray() && sources.Size() == 2u) << run.out;
  std::vector<std::string> suggested;
  for (const rapidjson::Value& problem : sources[0]["problems"].GetArray()) {
    if (problem.HasMember("suggestion")) {
      suggested.push_back(text(problem, "replaces") + " -> " + text(problem, "suggestion"));
    }
  }
  EXPECT_EQ(suggested, std::vector<std::string>{"confg -> config"}) << run.out;
  ASSERT_EQ(sources[1]["problems"].Size(), 1u) << run.out;
  EXPECT_EQ(text(sources[1]["problems"][0], "lookup"), "gone.xml") << run.out;
}
}  // namespace
