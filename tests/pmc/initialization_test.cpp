// Initialisation of the PMC source from its XML file: name, mode, script tasks, settings.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pmc/trace_source.h"
#include "pmc_fixture.h"
#include "support/configuration_tasks.h"
#include "support/host_fixture.h"
#include "support/idle_converter.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/scoped_collateral_root.h"
#include "support/scoped_env.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"

namespace {
using pmc_test::logBodies;
using pmc_test::onlyScriptTask;
using pmc_test::registerModeXml;
using pmc_test::scriptElement;
using pmc_test::settingElement;
using pmc_test::sourceXml;

// Initialises PMC sources from small XML files and compares the result, the log lines and what the
// source then answers. A file with register sets works through register writes; one without them
// needs a script element that is complete, can be found, and names an importable module and valid
// functions. Settings do not show directly, so they are read back through the
// "check-configurability" request, whose answer depends on the settings and on the state of the
// fixture's target. Script texts are likewise read back from the configurations, which takes an
// initialised source, a panel switched on and a converter on the target.
const std::string defaultHaltCapWarnMsg =
    "CPU Probe Mode does not seem to be available on the platform.\n"
    "Configuration of PCH power management will be skipped.\n"
    "Possible reason: The Privacy MSR is not set in KX FW (BIOS)\n"
    "Possible solutions:\n"
    " * Set the Privacy MSR in the BIOS setup OR\n"
    " * Unlock the platform OR\n"
    " * Manually configure PCH power management by setting bit 27 of offset 3Ch in the PM MMIO "
    "BAR.";
const std::string defaultHaltCapWarnMsgNoCpu =
    "CPU Probe Mode does not seem to be available on the platform.\n"
    "Configuration of PCH power management will be skipped.\n"
    "Possible reason: No CPUs were detected in the tap chain (merge port not implemented?)\n"
    "Possible solutions:\n"
    " * Check the merged port implementation OR\n"
    " * Manually configure PCH power management by setting bit 27 of offset 3Ch in the PM MMIO "
    "BAR.";

// The closing line when the file could be opened but its content was refused; the line before it
// usually gives the reason.
const char* const processingFailed =
    "[ERROR] [pmc] Unable to initialize - error during input file processing";

class PmcInitTest : public testing::Test {
 protected:
  // Writes the source's file and initialises `source` from it.
  bool init(const std::string& xml, const std::string& instanceName = "pmc") {
    // The file goes into a subdirectory, apart from the collateral directory that the script tests
    // use.
    return source.initialize(instanceName, dir.write("xml/pmc.xml", xml), &host.api);
  }

  // The answer of "check-configurability" with the check's outcome decided by the target.
  std::string checkAnswer() { return source.handleRequest("check-configurability", ""); }

  pmc_test::TempDir dir;
  pmc_test::ScopedLogSwitches switches{false, true};
  pmc_test::LogCapture log;
  pmc_test::HostFixture host;
  // Shared by the tests that need one source. Tests that go through a table make a new source for
  // each row, so that no row sees the state of the one before.
  pmc_cfg_api::TraceSource source;
};

TEST_F(PmcInitTest, TheSourceIsNamedAfterItsInstanceOrPmcAndTheFileMustAgree) {
  struct Case {
    const char* instanceName;
    const char* fileName;
    bool initialized;
    const char* name;
  };
  // An empty instance name stands for "pmc", which the file must then carry. The comparison minds
  // letter case, so "PMC" and "pmc" disagree, and after a refusal the source still has the name it
  // was asked to take.
  const Case cases[] = {
      {"", "pmc", true, "pmc"},          {"", "other", false, "pmc"},
      {"other", "other", true, "other"}, {"other", "pmc", false, "other"},
      {"PMC", "pmc", false, "PMC"},      {"pmc", "PMC", false, "pmc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.instanceName) + " / " + c.fileName);
    log.clear();
    pmc_cfg_api::TraceSource named;
    EXPECT_EQ(named.initialize(c.instanceName,
                               dir.write("pmc.xml", registerModeXml("", c.fileName)), &host.api),
              c.initialized);
    EXPECT_EQ(named.initialized(), c.initialized);
    EXPECT_EQ(named.name(), c.name);
    // An empty log gives an empty text here, because back() on an empty vector is undefined.
    const std::string last = log.lines().empty() ? "" : logBodies(log).back();
    EXPECT_EQ(last, c.initialized
                        ? "[DEBUG] Successfully initialized " + std::string(c.name)
                        : "[ERROR] [" + std::string(c.name) +
                              "] Unable to initialize - error during input file processing");
  }
}

TEST_F(PmcInitTest, WithoutTheHostApiNothingIsOpened) {
  const std::string path = dir.write("pmc.xml", registerModeXml());
  // One path leads to a good file and the other to none. The same single line for both shows that
  // the missing host is noticed before the file is touched.
  for (const std::string& configPath : {path, (dir.path() / "missing.xml").string()}) {
    SCOPED_TRACE(configPath);
    log.clear();
    pmc_cfg_api::TraceSource unhosted;
    // The empty instance name is already replaced at this point, since the expected line says
    // [pmc].
    EXPECT_FALSE(unhosted.initialize("", configPath, nullptr));
    EXPECT_FALSE(unhosted.initialized());
    EXPECT_EQ(logBodies(log), std::vector<std::string>{
                                  "[ERROR] [pmc] Unable to initialize - QEL API is invalid/null"});
    // Makes sure there is a line before the first one is read, as the check above does not stop
    // the test.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text.rfind("[ERROR] pmc_cfg_api::TraceSource::initialize:", 0), 0u);
  }
}

TEST_F(PmcInitTest, AFileThatCannotBeOpenedIsReportedAsItsPathWasPassed) {
  // Put together with forward slashes by hand, so that the log can be compared with exactly the
  // text that was passed.
  const std::string missing = dir.path().string() + "/sub/missing.xml";
  // The element is not closed, so the file exists but cannot be parsed. It gets the same line as a
  // file that is absent.
  const std::string malformed = dir.write("malformed.xml", "<trace_source name=\"pmc\">");
  for (const std::string& path : {missing, malformed}) {
    SCOPED_TRACE(path);
    log.clear();
    pmc_cfg_api::TraceSource failing;
    EXPECT_FALSE(failing.initialize("pmc", path, &host.api));
    EXPECT_EQ(logBodies(log),
              std::vector<std::string>{"[ERROR] [pmc] Unable to initialize - couldn't open/parse "
                                       "input file: " +
                                       path});
  }
}

#if !defined(_WIN32)
// The host names the file as it was asked to open it when it reports a malformed entry.
TEST_F(PmcInitTest, TheFileIsOpenedWithBackslashSeparators) {
  const std::string path = dir.write("xml/pmc.xml", R"(<trace_source name="pmc">
  <register_set name="PMC_MMIO">
    <register offset="0x0"/>
    <register name="PMC_CFG" offset="0x18"><field name="EN_DBG_MSG" lsb="20"/></register>
  </register_set>
</trace_source>)");
  // The expected name is the passed path with each slash turned round, for example "a/b.xml" as
  // "a\b.xml".
  std::string opened = path;
  for (char& c : opened) c = c == '/' ? '\\' : c;
  // Capturing has to start before the file is read, and the call that fetches the text also ends
  // it.
  testing::internal::CaptureStderr();
  const bool initialized = source.initialize("pmc", path, &host.api);
  const std::string errors = testing::internal::GetCapturedStderr();
  // One entry left out does not fail the file: PMC_CFG is still there to configure.
  EXPECT_TRUE(initialized);
  EXPECT_EQ(errors, opened + ":3: register left out: no name\n");
}
#endif

TEST_F(PmcInitTest, AFileWithRegisterSetsIgnoresItsScript) {
  pmc_test::ScopedCollateralRoot collateral(dir.path() / "collateral");
  // No file of this name is put under the collateral root, so a source that looked for its script
  // would fail here.
  ASSERT_TRUE(init(registerModeXml(
      R"(<script name="missing.py" enable_func="enable" disable_func="disable"/>)")));
  // The full list shows that nothing about a script was logged. The first line is for the strap
  // register, which is written by read-modify-write.
  EXPECT_EQ(logBodies(log), (std::vector<std::string>{
                                "[DEBUG] Found a RMW register - PMC_SOFT_STRAP",
                                "[DEBUG] [pmc] has 2 register set(s) and 2 command(s)",
                                "[DEBUG] Successfully initialized pmc",
                            }));
  ASSERT_TRUE(source.updateFromJson(R"({"enabled":1,"panelEnabled":1})"));
  EXPECT_EQ(
      pmc_test::taskDescriptions(source.getConfig(2)),
      (std::vector<std::string>{"PMC_CFGx.EN_DBG_MSG = 1", "SOFT_STRAP_x.STH_DBG_MSG_EN = 1"}));
}

// Adds what script mode needs. Initialising is left to the tests, because each brings its own file
// and some expect it to fail.
class PmcScriptInitTest : public PmcInitTest {
 protected:
  void SetUp() override {
    // Without a converter the source gives an error description and no task, so there would be no
    // script to look at.
    pmc_test::addIdlePythonConverter(host.targetConfig);
    dir.write("collateral/test/pmc_trace.py", "def enable():\n    pass\n");
  }

  // The enable and the disable task, taken from the configurations of a source that is switched
  // on: each shows through the one configuration that uses it.
  void scriptTasks(qel::CfgMsg*& enable, qel::CfgMsg*& disable) {
    // Needs a source that is already initialised. An ASSERT here leaves only this helper, so the
    // caller goes on and may find its pointers null.
    ASSERT_TRUE(source.updateFromJson(R"({"enabled":1,"panelEnabled":1})"));
    // Kept in members, so that both configurations are still there when the caller uses the tasks
    // taken from them.
    enableConfig = source.getConfig(2);
    disableConfig = source.getConfig(1);
    enable = onlyScriptTask(enableConfig);
    disable = onlyScriptTask(disableConfig);
    ASSERT_NE(enable, nullptr);
    ASSERT_NE(disable, nullptr);
  }

  // The last lines of the enable and of the disable script: the calls of their functions.
  std::pair<std::string, std::string> scriptCalls() {
    qel::CfgMsg* enable = nullptr;
    qel::CfgMsg* disable = nullptr;
    scriptTasks(enable, disable);
    // Two empty strings when a task is missing: the failure has been recorded already, and the
    // null pointers must not be followed below.
    if (enable == nullptr || disable == nullptr) return {};
    // Scripts end with a line feed, so the search starts one character before it. For
    // "x\npmc.f()\n", 10 characters long, it starts at 8, finds the line feed at 1 and returns
    // "pmc.f()\n". Without an earlier line feed npos + 1 wraps to 0 and the whole text is
    // returned.
    const auto lastLine = [](const std::string& message) {
      return message.substr(message.rfind('\n', message.size() - 2) + 1);
    };
    return {lastLine(enable->message()), lastLine(disable->message())};
  }

  // The "test" part comes from the base location given to `collateral`, and SetUp writes the
  // script to the same place.
  std::string scriptDirectory() const { return (dir.path() / "collateral" / "test").string(); }

  // The lines that initialising from a file whose one element is a script element writes: up to
  // the name of its module, then the line of success, or `error` and the line of failure.
  std::vector<std::string> scriptInitLines(const std::string& module,
                                           const std::string& error = "") const {
    // The module is logged before it is judged, so these three lines come first in a refusal as
    // well.
    std::vector<std::string> lines = {
        "[DEBUG] [pmc] has 0 register set(s) and 0 command(s)",
        "[DEBUG] Script directory: " + scriptDirectory(),
        "[DEBUG] Module: " + module,
    };
    if (error.empty()) {
      lines.push_back("[DEBUG] Successfully initialized pmc");
    } else {
      lines.push_back(error);
      lines.push_back(processingFailed);
    }
    return lines;
  }

  // The base location makes "test" under the root the directory where scripts are looked up.
  pmc_test::ScopedCollateralRoot collateral{
      dir.path() / "collateral", QEL::SHARED::CollateralBaseLocation{"test", "", "", ""}};
  qel::Configuration enableConfig;
  qel::Configuration disableConfig;
};

TEST_F(PmcScriptInitTest, BuildsTheEnableAndDisableScriptsFromTheLocatedFile) {
  ASSERT_TRUE(init(sourceXml("pmc", scriptElement("pmc_trace.py", "enable", "disable"))));
  EXPECT_EQ(logBodies(log), scriptInitLines("pmc_trace"));

  qel::CfgMsg* enable = nullptr;
  qel::CfgMsg* disable = nullptr;
  // If this helper stops early the pointers stay null; the tests that get past it have both tasks.
  scriptTasks(enable, disable);
  std::string directoryLiteral;  // on Windows the directory holds backslashes, written doubled
  // The script holds the directory as a Python string literal, in which a single backslash would
  // start an escape sequence.
  for (const char c : scriptDirectory()) {
    directoryLiteral += c;
    if (c == '\\') directoryLiteral += c;
  }
  const std::string preamble =
      "import sys\n"
      "sys.path.append(\"" +
      directoryLiteral +
      "\")\n"
      "if 'pmc' in sys.modules:\n"
      "   reload(pmc)\n"
      "else:\n"
      "   import pmc_trace as pmc\n";
  // Both scripts share the lines that load the module and differ only in the call at the end.
  EXPECT_EQ(enable->message(), preamble + "pmc.enable()\n");
  EXPECT_EQ(enable->description(), "Enable PMC Trace");
  EXPECT_EQ(enable->attr("type"), "python");
  EXPECT_EQ(enable->name(), "PMC Script Config");
  EXPECT_EQ(disable->message(), preamble + "pmc.disable()\n");
  EXPECT_EQ(disable->description(), "Disable PMC Trace");
  EXPECT_EQ(disable->attr("type"), "python");
  EXPECT_EQ(disable->name(), "PMC Script Config");
}

TEST_F(PmcScriptInitTest, TheFirstCompleteScriptElementIsUsed) {
  // The first candidate is nested in another element, the next has no disable_func and the third
  // has an empty enable_func. All three are passed over without failing the file. The fourth is
  // complete and wins, and the fifth is not considered, although it is complete too.
  ASSERT_TRUE(init(R"(<trace_source name="pmc">
  <scripts><script name="pmc_trace.py" enable_func="nested_on" disable_func="nested_off"/></scripts>
  <script name="pmc_trace.py" enable_func="first_on"/>
  <script name="pmc_trace.py" enable_func="" disable_func="empty_off"/>
  <script name="pmc_trace.py" enable_func="second_on" disable_func="second_off"/>
  <script name="pmc_trace.py" enable_func="third_on" disable_func="third_off"/>
</trace_source>)"));
  const auto [on, off] = scriptCalls();
  EXPECT_EQ(on, "pmc.second_on()\n");
  EXPECT_EQ(off, "pmc.second_off()\n");
}

TEST_F(PmcScriptInitTest, AFileWithoutRegisterSetsNeedsACompleteScriptElement) {
  // In order: no script element, no disable_func, an empty name, an element name in another letter
  // case, and a script that is not a direct child. Each counts as having no script at all, so they
  // share one set of log lines.
  const char* const files[] = {
      R"(<trace_source name="pmc"/>)",
      R"(<trace_source name="pmc"><script name="pmc_trace.py" enable_func="enable"/></trace_source>)",
      R"(<trace_source name="pmc"><script name="" enable_func="e" disable_func="d"/></trace_source>)",
      R"(<trace_source name="pmc"><Script name="pmc_trace.py" enable_func="e" disable_func="d"/></trace_source>)",
      R"(<trace_source name="pmc"><group><script name="pmc_trace.py" enable_func="e" disable_func="d"/></group></trace_source>)",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    log.clear();
    pmc_cfg_api::TraceSource scriptless;
    EXPECT_FALSE(scriptless.initialize("pmc", dir.write("pmc.xml", file), &host.api));
    // The missing script is only a debug line; the error that follows is the general one about
    // processing the file.
    EXPECT_EQ(logBodies(log), (std::vector<std::string>{
                                  "[DEBUG] [pmc] has 0 register set(s) and 0 command(s)",
                                  "[DEBUG] Did not find script info in XML",
                                  processingFailed,
                              }));
  }
}

TEST_F(PmcScriptInitTest, AScriptTheCollateralManagerCannotFindFailsInitialisation) {
  dir.write("xml/elsewhere.py",
            "");  // beside the XML file, which is not where scripts are looked up
  EXPECT_FALSE(init(sourceXml("pmc", scriptElement("elsewhere.py", "enable", "disable"))));
  // The search fails before the directory and module lines are written, and for that reason
  // scriptInitLines cannot be used here.
  EXPECT_EQ(logBodies(log), (std::vector<std::string>{
                                "[DEBUG] [pmc] has 0 register set(s) and 0 command(s)",
                                "[ERROR] Script does not exist: elsewhere.py",
                                processingFailed,
                            }));
  EXPECT_FALSE(source.initialized());
}

TEST_F(PmcScriptInitTest, TheModuleIsTheFilesStemAndMustBeImportable) {
  // The module is the file name without its last extension: "pmc_trace.txt" gives "pmc_trace", and
  // "a.b.py" gives "a.b", whose dot makes it no plain name. A file without an extension is used
  // whole.
  struct Case {
    const char* fileName;
    const char* module;
    bool initialized;
  };
  // Python 3's keywords decide: print and exec are names, and so are the soft keywords.
  std::vector<Case> cases = {
      {"_pmc2.py", "_pmc2", true},
      {"pmc_trace", "pmc_trace", true},
      {"pmc_trace.txt", "pmc_trace", true},
      {"a.b.py", "a.b", false},
      {"2pmc.py", "2pmc", false},
      {"pmc-trace.py", "pmc-trace", false},
      {"pmc trace.py", "pmc trace", false},
      {"_x.py", "_x", true},
      {"class.py", "class", false},  // a keyword cannot be imported by name
      {"None.py", "None", false},
      {"print.py", "print", true},
      {"exec.py", "exec", true},
      {"match.py", "match", true},
      {"_.py", "_", true},
  };
#if !defined(_WIN32)
  // A POSIX file name is bytes, which Python reads as UTF-8; on Windows it is ANSI text, which
  // tests/windows covers.
  cases.insert(cases.end(), {
                                {"pm\xC3\xA7.py", "pm\xC3\xA7", true},
                                {"d\xC3\xA9j\xC3\xA0.py", "d\xC3\xA9j\xC3\xA0", true},
                                {"d\xE9j\xE0.py", "d\xE9j\xE0", false},  // Latin-1, not UTF-8
                            });
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // Each file is really created, so a refusal comes from its name and not from a failed search.
    dir.write(std::string("collateral/test/") + c.fileName, "");
    log.clear();
    pmc_cfg_api::TraceSource scripted;
    const std::string xml = sourceXml("pmc", scriptElement(c.fileName, "enable", "disable"));
    EXPECT_EQ(scripted.initialize("pmc", dir.write("pmc.xml", xml), &host.api), c.initialized);
    // The module line shows the stem, while the error line quotes the file name with its
    // extension.
    EXPECT_EQ(logBodies(log),
              scriptInitLines(c.module, c.initialized ? ""
                                                      : "[ERROR] Script name is not an importable "
                                                        "Python module: " +
                                                            std::string(c.fileName)));
  }
}

// `text` with what an XML attribute in double quotes cannot hold as it is written as references.
std::string xmlAttribute(const std::string& text) {
  std::string escaped;
  // Works character by character and appends to a new string, so the ampersands it writes are not
  // escaped a second time.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      // An XML parser turns a bare line feed or tab in an attribute into a space, and only a
      // reference keeps it. Without this "a\nb" would arrive as "a b" and the wrong name would be
      // tested.
      case '\n':
        escaped += "&#10;";
        break;
      case '\t':
        escaped += "&#9;";
        break;
      // Bytes above 0x7F pass unchanged, so the broken UTF-8 of the test below gets into the file
      // just as it is.
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The name is put into the script text in front of "()", so a name with parentheses or a line feed
// would bring statements of its own. The rule is therefore that of a Python identifier in valid
// UTF-8, with keywords excluded.
TEST_F(PmcScriptInitTest, TheFunctionsMustBePythonIdentifiers) {
  struct Case {
    const char* function;
    bool accepted;
  };
  // The broken sequences decode as follows: C1 81 gives 1 * 64 + 1 = 0x41, which fits in one byte;
  // ED A0 80 gives 0xD000 + 0x800 = 0xD800, the first surrogate; F4 90 80 80 gives 0x100000 +
  // 0x10000 = 0x110000, one past the last code point. The last literal is split because a hex
  // escape takes every hex digit that follows, and "a" is one.
  const Case cases[] = {
      {"print", true},
      {"exec", true},
      {"match", true},
      {"case", true},
      {"type", true},
      {"_", true},
      {"_x", true},
      {"enable2", true},
      {"d\xC3\xA9j\xC3\xA0", true},
      {"\xCE\xB1\xC2\xB7\xCE\xB2", true},  // U+00B7 may continue a name
      {"class", false},
      {"None", false},
      {"1x", false},
      {"a-b", false},
      {"a.b", false},
      {"f()", false},
      {"enable ", false},
      {"\tenable", false},
      {"a\nb", false},
      {"disable()\n__import__(\"os\").system(\"id\")\n#", false},
      {"d\xE9j\xE0", false},         // Latin-1, not UTF-8
      {"\xC1\x81", false},           // "A" in an overlong form
      {"a\xED\xA0\x80", false},      // a surrogate
      {"a\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"a\xC3", false},              // cut short
      {"\xC2\xB7"
       "a",
       false},  // U+00B7 cannot start one
  };
  for (const Case& c : cases) {
    // Each name is tried in both attributes, with a good name in the other, so that a rule applied
    // to only one of them would show.
    for (const bool disabling : {false, true}) {
      SCOPED_TRACE(std::string(disabling ? "disable_func " : "enable_func ") + c.function);
      const std::string enable = disabling ? "enable" : c.function;
      const std::string disable = disabling ? c.function : "disable";
      log.clear();
      pmc_cfg_api::TraceSource scripted;
      const std::string xml = sourceXml(
          "pmc", scriptElement("pmc_trace.py", xmlAttribute(enable), xmlAttribute(disable)));
      EXPECT_EQ(scripted.initialize("pmc", dir.write("pmc.xml", xml), &host.api), c.accepted);
      // The error quotes the name as it reads after XML decoding, without the references written
      // by xmlAttribute. It does not say which attribute held it.
      EXPECT_EQ(logBodies(log),
                scriptInitLines("pmc_trace", c.accepted ? ""
                                                        : "[ERROR] Script function is not a Python "
                                                          "identifier: " +
                                                              std::string(c.function)));
    }
  }
}

TEST_F(PmcScriptInitTest, AnAcceptedFunctionNameIsCalledAsWritten) {
  // The references stand for U+00E9 and U+00E0, which reach the script as the UTF-8 bytes C3 A9
  // and C3 A0.
  ASSERT_TRUE(init(sourceXml("pmc", scriptElement("pmc_trace.py", "d&#xE9;j&#xE0;", "match"))));
  const auto [on, off] = scriptCalls();
  EXPECT_EQ(on, "pmc.d\xC3\xA9j\xC3\xA0()\n");
  EXPECT_EQ(off, "pmc.match()\n");
}

TEST_F(PmcScriptInitTest, ConfigElementsApplyInScriptModeToo) {
  // One setting stands before the script element and one after it, so finding the script must not
  // end the reading of settings.
  ASSERT_TRUE(init(R"(<trace_source name="pmc">
  <config name="check_halt_cap" value="true"/>
  <script name="pmc_trace.py" enable_func="enable" disable_func="disable"/>
  <config name="halt_cap_warn_msg" value="not halt-capable"/>
</trace_source>)"));
  // Set after initialisation, and still in time, because the target is asked when the request
  // comes.
  host.targetConfig.setHaltCapable(false);
  EXPECT_EQ(checkAnswer(), "not halt-capable");
}

TEST_F(PmcInitTest, CheckHaltCapTakesTrueOrFalseInAnyLetterCase) {
  struct Case {
    const char* earlier;  // an earlier "check_halt_cap" value, or null
    const char* value;
    bool checked;
  };
  // Only the whole words true and false count, in any letter case. Anything else, such as "0",
  // "truee" or " false" with its leading space, leaves the earlier value in force, and without an
  // earlier value the check is off. So "true" followed by "0" still checks, and "false" followed
  // by "1" does not.
  const Case cases[] = {
      {nullptr, "true", true},  {nullptr, "TRUE", true},  {nullptr, "tRuE", true},
      {"true", "False", false}, {"TRUE", "FALSE", false}, {"true", "false", false},
      {nullptr, "yes", false},  {"true", "yes", true},    {nullptr, "", false},
      {"true", "", true},       {"true", "0", true},      {"true", " false", true},
      {"false", "1", false},    {"True", "truee", true},
  };
  host.targetAccess->cpus = 0;  // a check that runs fails
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.earlier != nullptr ? c.earlier : "(none)") + " then " + c.value);
    std::string settings;
    // The earlier element must come first in the file, since a later valid value replaces it.
    if (c.earlier != nullptr) settings = settingElement("check_halt_cap", c.earlier);
    settings += settingElement("check_halt_cap", c.value);
    pmc_cfg_api::TraceSource configured;
    ASSERT_TRUE(
        configured.initialize("pmc", dir.write("pmc.xml", registerModeXml(settings)), &host.api));
    // The setting shows through the answer: the default text for missing CPUs when the check runs,
    // "OK" when it does not.
    EXPECT_EQ(configured.handleRequest("check-configurability", ""),
              c.checked ? defaultHaltCapWarnMsgNoCpu : "OK");
  }
}

TEST_F(PmcInitTest, TheDefaultWarningsAreTheFullTexts) {
  ASSERT_TRUE(init(registerModeXml(settingElement("check_halt_cap", "true"))));
  host.targetConfig.setHaltCapable(false);
  // The target, not the source, changes between the two requests, so each answer must come from a
  // new run of the check.
  const std::string notHaltCapable = checkAnswer();
  EXPECT_EQ(notHaltCapable, defaultHaltCapWarnMsg);
  // The lengths pin down the texts themselves, should the constants above and the source's
  // defaults ever change together.
  EXPECT_EQ(notHaltCapable.size(), 361u);
  // The target is still not halt-capable, so it now fails both conditions and the text about CPUs
  // takes precedence.
  host.targetAccess->cpus = 0;
  const std::string noCpu = checkAnswer();
  EXPECT_EQ(noCpu, defaultHaltCapWarnMsgNoCpu);
  EXPECT_EQ(noCpu.size(), 360u);
}

TEST_F(PmcInitTest, WarningSettingsAreTakenAsWrittenAndTheLaterOneWins) {
  // Spaces at both ends stay and the reference becomes a line feed. A name in other letter case
  // and an element without a name change neither text, though both come after the setting that
  // counts.
  ASSERT_TRUE(init(registerModeXml(R"(<config name="check_halt_cap" value="true"/>
  <config name="halt_cap_warn_msg" value="first"/>
  <config name="halt_cap_warn_msg" value="  second&#10;line "/>
  <config name="HALT_CAP_WARN_MSG" value="ignored"/>
  <config name="halt_cap_warn_msg_no_cpu"/>
  <config value="nameless"/>)")));
  host.targetConfig.setHaltCapable(false);
  // The later of the two values, unchanged; "first" is gone rather than joined to it.
  EXPECT_EQ(checkAnswer(), "  second\nline ");
  // Moves the same source on to the other text, which the file sets without a value. The empty
  // answer differs from "OK", so it still means that the check failed.
  host.targetAccess->cpus = 0;
  EXPECT_EQ(checkAnswer(), "");  // a setting without a value empties the text
}
}  // namespace
