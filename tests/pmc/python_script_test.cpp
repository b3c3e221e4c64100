// The generated script tasks, run for real by the host's Python converter.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "config/check.h"
#include "host/cfg_task.h"
#include "host/collateral_manager.h"
#include "host/configuration.h"
#include "host/python_converter.h"
#include "pmc/python_text.h"
#include "pmc/trace_source.h"
#include "support/configuration_tasks.h"
#include "support/host_fixture.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/scoped_collateral_root.h"
#include "support/scoped_env.h"
#include "support/shell_command.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"

namespace {
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string directories = path;
  std::size_t start = 0;
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    std::error_code error;
    if (end > start &&
        std::filesystem::exists(
            std::filesystem::path(directories.substr(start, end - start)) / program, error)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Applies `source`'s configuration of `kind` (2 enables, 1 disables) through `host`; it must be
// one script task. Answers what the script printed, or the converter's complaint.
std::string runScriptTask(pmc_test::HostFixture& host, pmc_cfg_api::TraceSource& source, int kind) {
  const qel::Configuration configuration = source.getConfig(kind);
  qel::CfgMsg* script = pmc_test::onlyScriptTask(configuration);
  if (script == nullptr) return "no script task";
  std::string message;
  if (!host.targetConfig.configure(script, &message)) return "failed: " + message;
  return message;
}

// A script module in a directory whose name holds a double quote and a backslash. The location's
// target component is taken as it stands, so on POSIX the backslash stays part of the name.
class PmcPythonScriptTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    GTEST_SKIP() << "no such directory name on Windows";
#endif
    dir.write("collateral/" + oddName + "/pmc_probe.py", R"(import os


def enable():
    print("enable called in " + os.path.basename(os.path.dirname(os.path.abspath(__file__))))


def disable():
    print("disable called")
)");
    const std::string xml =
        pmc_test::sourceXml("pmc", pmc_test::scriptElement("pmc_probe.py", "enable", "disable"));
    ASSERT_TRUE(source.initialize("pmc", dir.write("xml/pmc.xml", xml), &host.api));
    ASSERT_TRUE(source.updateFromJson(R"({"enabled":1,"panelEnabled":1})"));
  }

  const std::string oddName = "we\"ird\\dir";
  pmc_test::TempDir dir;
  pmc_test::ScopedLogSwitches switches{false, true};
  pmc_test::LogCapture log;
  pmc_test::ScopedCollateralRoot collateral{
      dir.path() / "collateral", QEL::SHARED::CollateralBaseLocation{oddName, "", "", ""}};
  pmc_test::HostFixture host{pmc_test::ScriptRunner::python};
  pmc_cfg_api::TraceSource source;
};

TEST_F(PmcPythonScriptTest, TheDirectoryIsWrittenAsAnEscapedPythonString) {
  const std::string directory = (dir.path() / "collateral").string() + "/" + oddName;
  EXPECT_TRUE(log.contains("Script directory: " + directory + "\n"));
  const qel::Configuration configuration = source.getConfig(2);
  qel::CfgMsg* script = pmc_test::onlyScriptTask(configuration);
  ASSERT_NE(script, nullptr);
  const std::string& message = script->message();
  const std::size_t second = message.find('\n') + 1;
  EXPECT_EQ(message.substr(second, message.find('\n', second) - second),
            "sys.path.append(\"" + (dir.path() / "collateral").string() + "/we\\\"ird\\\\dir\")");
}

TEST_F(PmcPythonScriptTest, ThePythonConverterRunsTheEnableAndDisableFunctions) {
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  const qel::Configuration enable = source.getConfig(2);
  ASSERT_EQ(enable.getNumCfgTasks(), 1u);
  std::string message;
  EXPECT_TRUE(host.targetConfig.configure(enable.cfg_tasks()[0], &message));
  EXPECT_EQ(message, "enable called in " + oddName + "\n");

  const qel::Configuration disable = source.getConfig(1);
  ASSERT_EQ(disable.getNumCfgTasks(), 1u);
  EXPECT_TRUE(host.targetConfig.configure(disable.cfg_tasks()[0], &message));
  EXPECT_EQ(message, "disable called\n");
}

// The texts of the errors that a check of the source's file at `path` finds, in order.
std::vector<std::string> checkErrors(const std::filesystem::path& path) {
  pmc_test::TempDir top;
  pmc_cfg_api::config::CheckedFiles files;
  files.topName = "top.xml";
  files.topPath = top.write("top.xml", pmc_test::topLevelXml({{"pmc", path.filename().string()}}));
  files.configDir = path.parent_path().string();
  files.hostApi = true;
  std::vector<std::string> texts;
  for (const pmc_cfg_api::CheckedSource& source : pmc_cfg_api::config::checkFiles(files).sources) {
    for (const pmc_cfg_api::CheckProblem& problem : source.problems) {
      if (problem.isError()) texts.push_back(problem.text);
    }
  }
  return texts;
}

// One script element: the file, which collateral/scripts holds, and the names of its functions;
// the error line and the check's error that refuse it, or two empty texts.
struct ScriptNames {
  std::string file;
  std::string enableFunction;
  std::string disableFunction;
  std::string errorLine;
  std::string error;
};

// A script whose two functions print the module's name and their own.
std::string printingScript(const ScriptNames& names) {
  std::string script;
  for (const std::string* function : {&names.enableFunction, &names.disableFunction}) {
    script += "def " + *function + "():\n    print(__name__, \"" + *function + "\")\n\n\n";
  }
  return script;
}

// What a user sees of a script element: whether initialisation succeeds, its error lines about
// the script, the errors a check of the same file reports, and what the enable task prints when
// python3 runs it (empty when initialisation fails or python3 is not on PATH).
struct ScriptOutcome {
  bool initialized = false;
  std::vector<std::string> errorLines;
  std::vector<std::string> errors;
  std::string enabled;
};

class PmcScriptNameTest : public testing::Test {
 protected:
  // Writes the script of `names` and a source's file whose script element names it, and reads
  // that file twice: once to initialise and switch on a source, once under a check.
  ScriptOutcome load(const ScriptNames& names) {
    dir.write("collateral/scripts/" + names.file, printingScript(names));
    const std::string xml = pmc_test::sourceXml(
        "pmc", pmc_test::scriptElement(names.file, names.enableFunction, names.disableFunction));
    const std::string path = dir.write("xml/pmc.xml", xml);
    ScriptOutcome outcome;
    log.clear();
    pmc_cfg_api::TraceSource source;
    outcome.initialized = source.initialize("pmc", path, &host.api);
    for (const std::string& line : pmc_test::logBodies(log)) {
      if (line.rfind("[ERROR] Script", 0) == 0) outcome.errorLines.push_back(line);
    }
    if (outcome.initialized && onPath("python3") &&
        source.updateFromJson(R"({"enabled":1,"panelEnabled":1})")) {
      outcome.enabled = runScriptTask(host, source, 2);
    }
    outcome.errors = checkErrors(path);
    return outcome;
  }

  pmc_test::TempDir dir;
  pmc_test::ScopedLogSwitches switches{false, true};
  pmc_test::LogCapture log;
  pmc_test::ScopedCollateralRoot collateral{
      dir.path() / "collateral", QEL::SHARED::CollateralBaseLocation{"scripts", "", "", ""}};
  pmc_test::HostFixture host{pmc_test::ScriptRunner::python};
};

// The script's folder comes last on sys.path, and Python reads names in their NFKC form: a name
// that either makes another module or function would run code that is not the script's (os.py
// with enable_func="abort" aborted the host's Python).
TEST_F(PmcScriptNameTest, ANameThatPythonReadsAsAnotherModuleOrFunctionIsRefused) {
  const auto refusedModule = [](const std::string& file, const std::string& reason) {
    return ScriptNames{
        file, "abort", "disable",
        "[ERROR] Script name is not an importable Python module: " + file + ": " + reason,
        "script \"" + file + "\" is not an importable Python module: " + reason};
  };
  const auto standard = [](const std::string& module) {
    return "\"" + module +
           "\" is a standard Python module, which the script's folder cannot override: Python "
           "finds it before the folders at the end of sys.path";
  };
  const auto refusedFunction = [](const std::string& attribute, const std::string& function,
                                  const std::string& reason) {
    const bool enabling = attribute == "enable_func";
    return ScriptNames{
        "pmc_helper.py", enabling ? function : "enable", enabling ? "disable" : function,
        "[ERROR] Script function is not the name Python calls: " + function + ": " + reason,
        attribute + " \"" + function + "\" is not the name Python calls: " + reason};
  };
  const std::string nfkc = "Python reads identifiers in their NFKC form, and NFKC ";
  std::vector<ScriptNames> cases = {
      refusedModule("os.py", standard("os")),
      refusedModule("sys.py", standard("sys")),    // built in
      refusedModule("json.py", standard("json")),  // a package
      refusedModule("__main__.py", standard("__main__")),
      refusedModule("test.py", standard("test")),  // which the list of the standard ones lacks
      {"pmc_helper.py", "enable", "disable", "", ""},
  };
#if !defined(_WIN32)
  cases.push_back({"OS.py", "abort", "disable", "", ""});  // an import compares letter case
  // The names are UTF-8 file names and attributes: a POSIX file name is bytes, which Python reads
  // as UTF-8.
  const std::string fullWidthOs = "\xEF\xBD\x8F\xEF\xBD\x93";
  const std::string fullWidthPmc = "\xEF\xBD\x90\xEF\xBD\x8D\xEF\xBD\x83";
  const std::string fullWidthEnable =
      "\xEF\xBD\x85\xEF\xBD\x8E\xEF\xBD\x81\xEF\xBD\x82\xEF\xBD\x8C\xEF\xBD\x85";
  const std::string decomposedEte = "e\xCC\x81te\xCC\x81";         // "e" and U+0301 each
  const std::string unorderedHebrew = "\xD7\x90\xD6\xB8\xD6\xB0";  // class 18 before class 10
  cases.insert(
      cases.end(),
      {
          refusedModule(fullWidthOs + ".py",
                        nfkc + "reads \"" + fullWidthOs + "\" as \"os\"; " + standard("os")),
          refusedModule(fullWidthPmc + "_helper.py",
                        nfkc + "reads \"" + fullWidthPmc + "_helper\" as \"pmc_helper\""),
          refusedFunction("enable_func", fullWidthEnable,
                          nfkc + "reads \"" + fullWidthEnable + "\" as \"enable\""),
          refusedFunction("disable_func", "\xEF\xAC\x81x",  // the ligature U+FB01, then "x"
                          nfkc + "reads \"\xEF\xAC\x81x\" as \"fix\""),
          refusedFunction("enable_func", decomposedEte,
                          nfkc + "may change \"" + decomposedEte + "\" at U+0301"),
          refusedFunction("disable_func", unorderedHebrew,
                          nfkc + "may change \"" + unorderedHebrew + "\" at U+05B0"),
      });
#endif
  for (const ScriptNames& c : cases) {
    SCOPED_TRACE(c.file + " " + c.enableFunction + " " + c.disableFunction);
    const ScriptOutcome outcome = load(c);
    const bool accepted = c.error.empty();
    EXPECT_EQ(outcome.initialized, accepted);
    EXPECT_EQ(outcome.errorLines,
              accepted ? std::vector<std::string>{} : std::vector<std::string>{c.errorLine});
    EXPECT_EQ(outcome.errors,
              accepted ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    if (accepted && onPath("python3")) {  // the script's own module and function ran
      EXPECT_EQ(outcome.enabled,
                c.file.substr(0, c.file.size() - 3) + " " + c.enableFunction + "\n");
    }
  }
}

#if !defined(_WIN32)
// A script module written as collateral/<directory>/<file> and run by real python3. File names
// here are bytes: the directory and the module need not be ASCII, nor even UTF-8.
class PmcPythonNamesTest : public testing::Test {
 protected:
  // Writes `module` there, initialises the source from a script element naming the file and
  // the two functions, and switches it on.
  void load(const std::string& directory, const std::string& file, const std::string& module,
            const std::string& enableFunction, const std::string& disableFunction) {
    dir.write("collateral/" + directory + "/" + file, module);
    collateral.emplace(dir.path() / "collateral",
                       QEL::SHARED::CollateralBaseLocation{directory, "", "", ""});
    const std::string xml =
        pmc_test::sourceXml("pmc", pmc_test::scriptElement(file, enableFunction, disableFunction));
    ASSERT_TRUE(source.initialize("pmc", dir.write("xml/pmc.xml", xml), &host.api));
    ASSERT_TRUE(source.updateFromJson(R"({"enabled":1,"panelEnabled":1})"));
  }

  // Applies the configuration of `kind` (2 enables, 1 disables), which must be one script task;
  // answers what the script printed, or the converter's complaint.
  std::string run(int kind) { return runScriptTask(host, source, kind); }

  pmc_test::TempDir dir;
  std::optional<pmc_test::ScopedCollateralRoot> collateral;
  pmc_test::HostFixture host{pmc_test::ScriptRunner::python};
  pmc_cfg_api::TraceSource source;
};

TEST_F(PmcPythonNamesTest, ADirectoryThatIsNotUtf8IsFoundByPython) {
  load("caf\xE9", "pmc_probe.py", R"(import os


def enable():
    print(os.fsencode(os.path.dirname(os.path.abspath(__file__))).split(b"/")[-1])


def disable():
    pass
)",
       "enable", "disable");
  const qel::Configuration enable = source.getConfig(2);
  ASSERT_NE(pmc_test::onlyScriptTask(enable), nullptr);
  const std::string& message = pmc_test::onlyScriptTask(enable)->message();
  const std::size_t second = message.find('\n') + 1;
  EXPECT_EQ(message.substr(second, message.find('\n', second) - second),
            "sys.path.append(\"" + (dir.path() / "collateral").string() + "/caf\\udce9\")");
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  EXPECT_EQ(run(2), "b'caf\\xe9'\n");
}

TEST_F(PmcPythonNamesTest, NonAsciiModuleAndFunctionNamesAreImportedAndCalled) {
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  // An enable function with an accent, and a disable function named after a soft keyword.
  load("scripts", "d\xC3\xA9j\xC3\xA0.py",
       "def \xC3\xA9t\xC3\xA9():\n"
       R"(    print(ascii(__name__) + " on")


def match():
    print(ascii(__name__) + " off")
)",
       "\xC3\xA9t\xC3\xA9", "match");
  EXPECT_EQ(run(2), "'d\\xe9j\\xe0' on\n");
  EXPECT_EQ(run(1), "'d\\xe9j\\xe0' off\n");
}

// What python3, run by the host's Python converter, printed when it ran `script`, or "failed: "
// and its complaint.
std::string pythonOutput(const std::string& script) {
  qel::CfgMsg task("python3 run", "");
  task.setMessage(script);
  std::string message;
  return qel::PythonConverter().convert(task, &message) ? message : "failed: " + message;
}

// Whatever the bytes of a directory, Python reads its literal back as those very bytes, as it
// encodes a file name when it opens the file.
TEST(PythonStringLiteralTest, PythonReadsTheLiteralBackAsTheSameBytes) {
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  using namespace std::string_literals;
  const std::string paths[] = {
      "/plain/dir",
      "/we\"ird\\dir",
      "/controls\t\n\r\x01\x7F/nul\0byte"s,
      "/caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80",  // é, €, an emoji: UTF-8 as it stands
      "/caf\xE9/\x80/\xFF",                          // stray bytes
      "/\xC0\xAF/\xE0\x80\xAF",                      // overlong forms of '/'
      "/\xED\xA0\x80/\xED\xBF\xBF",                  // surrogates encoded in UTF-8
      "/\xF4\x90\x80\x80",                           // past U+10FFFF
      "/\xE2\x82/\xF0\x9F\x98/\xC3",                 // cut short
      "/\xE2\x82\xE2\x82\xAC",                       // cut short, then whole
  };
  std::string script = "import os\n";
  std::string expected;
  for (const std::string& path : paths) {
    script += "print(os.fsencode(" + pmc_cfg_api::pythonStringLiteral(path) + ").hex())\n";
    static const char digits[] = "0123456789abcdef";
    for (const char c : path) {
      const auto byte = static_cast<unsigned char>(c);
      expected += digits[byte >> 4];
      expected += digits[byte & 0xF];
    }
    expected += "\n";
  }
  EXPECT_EQ(pythonOutput(script), expected);
}

// Python itself says which names NFKC changes. Each letter, digit, mark or connector that NFKC
// replaces, or composes with an "a" before it, makes with that "a" a name that is refused.
TEST(PythonReadingTest, EveryNameThatNfkcChangesIsRefused) {
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  const std::string changed = pythonOutput(R"(import sys
import unicodedata

for code_point in range(0x110000):
    name = "a" + chr(code_point)
    if name.isidentifier() and unicodedata.normalize("NFKC", name) != name:
        sys.stdout.buffer.write(name.encode() + b"\n")
)");
  std::istringstream names(changed);
  std::size_t count = 0;
  std::vector<std::string> passed;
  for (std::string name; std::getline(names, name); ++count) {
    if (pmc_cfg_api::isPythonIdentifier(name) && pmc_cfg_api::pythonReadingProblem(name).empty()) {
      passed.push_back(name);
    }
  }
  EXPECT_EQ(passed, std::vector<std::string>{});
  EXPECT_GT(count, 3000u) << changed.substr(0, 200);  // full-width letters, ligatures, accents...
}

// The committed tables are what scripts/gen_python_identifiers.py --check makes of the python3 on
// PATH. Tables made by another Python or Unicode version cannot be compared row by row: then
// their layout (every line but the header's first and the rows) must still be what the generator
// writes, which catches a table or a header line that the generator added or changed since, and
// the test is skipped with the generator's note.
TEST(PythonTablesTest, TheCommittedTablesAreWhatTheGeneratorMakes) {
  if (!onPath("python3")) GTEST_SKIP() << "python3 is not on PATH";
  constexpr int otherVersion = 3;  // the generator's status for tables of another version
  const std::string source = PMC_TEST_SOURCE_DIR;
  const std::string committedPath = source + "/src/pmc/python_identifier_table.inc";
  pmc_test::TempDir dir;
  const std::string errorPath = (dir.path() / "errors.txt").string();
  const auto check = [&](const std::string& path) {
    return pmc_test::runShellCommand("python3 \"" + source +
                                         "/scripts/gen_python_identifiers.py\"" + " --check \"" +
                                         path + "\" 2>\"" + errorPath + "\"",
                                     errorPath);
  };
  std::ifstream file(committedPath, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string committed = text.str();
  ASSERT_NE(committed.find('\n'), std::string::npos) << committedPath;
  const std::string older =
      "// Generated by scripts/gen_python_identifiers.py with Python 3.0 (Unicode 5.1.0)." +
      committed.substr(committed.find('\n'));
  struct Case {
    const char* what;
    std::string text;
    int status;
  };
  const Case cases[] = {
      {"an older Python's tables in today's layout", older, otherVersion},
      {"an older Python's tables without the standard modules",
       older.substr(0, older.find("\nconstexpr const char* standardModules")) + "\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pmc_test::ShellRun run = check(dir.write("table.inc", c.text));
    EXPECT_EQ(run.status, c.status) << run.errors;
  }
  const pmc_test::ShellRun run = check(committedPath);
  if (run.status == otherVersion) GTEST_SKIP() << run.errors;
  EXPECT_EQ(run.status, 0) << run.errors;
}
#endif
}  // namespace
