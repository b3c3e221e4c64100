// Runs the pmc-host harness as a user would, with --json, and checks the lines it prints.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "json_line_members.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace {
using pmc_tools_test::text;

const std::string harnessPath = PMC_HOST_EXE;
const std::string binaryDir = PMC_TEST_BINARY_DIR;
const std::string sourceDir = PMC_TEST_SOURCE_DIR;
constexpr const char* apiSwitch = "TRACE_SRC_CFG_API_DEBUG_PMC";
constexpr const char* sourceSwitch = "TRACE_SRC_DEBUG_PMC";

// The request that enables source "pmc" in register mode.
constexpr const char* enablePmc =
    R"(request {"recipient":"pmc_cfg_api","requestType":"update","requestArguments":"{\"name\":\"pmc\",\"enabled\":1,\"panelEnabled\":1}"})";

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A prefix for a shell command that sets (or, for a null value, removes) one variable in the
// child's environment only.
std::string childVariable(const char* name, const char* value) {
#if defined(_WIN32)
  return std::string("set \"") + name + "=" + (value != nullptr ? value : "") + "\" && ";
#else
  if (value == nullptr) return std::string("env -u ") + name + " ";
  return std::string("env ") + name + "=" + value + " ";
#endif
}

using HarnessOutput = pmc_test::ShellRun;

struct HarnessRun {
  int status = -1;
  std::vector<rapidjson::Document> lines;  // stdout, one JSON object a line
  std::string errors;                      // stderr
};

// Runs the harness with `arguments`, which are already quoted for the shell, and answers what
// it printed.
HarnessOutput runHarnessRaw(const std::string& arguments, const std::string& environment = "") {
  pmc_test::TempDir directory;
  const std::string errorPath = (directory.path() / "stderr.txt").string();
  const std::string command =
      environment + quoted(harnessPath) + " " + arguments + " 2>" + quoted(errorPath);
  HarnessOutput run = pmc_test::runShellCommand(command, errorPath);
  if (!run.started) ADD_FAILURE() << "cannot run " << command;
  return run;
}

// Runs the harness as runHarnessRaw does and parses every line it prints; a line that is not a
// JSON object, or not valid UTF-8, fails the test.
HarnessRun runHarness(const std::string& arguments, const std::string& environment = "") {
  const HarnessOutput output = runHarnessRaw(arguments, environment);
  HarnessRun run;
  run.status = output.status;
  run.errors = output.errors;
  const std::string& out = output.out;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(line.data(), line.size());
    EXPECT_TRUE(!document.HasParseError() && document.IsObject())
        << "not a JSON object in valid UTF-8: " << line;
    run.lines.push_back(std::move(document));
    start = end + 1;
  }
  return run;
}

// The integer member `key`, or -1 when there is none of that type.
std::int64_t number(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject()) return -1;
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsInt64()) return -1;
  return member->value.GetInt64();
}

// The boolean member `key` as "true" or "false", or "<missing>".
std::string flag(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject()) return "<missing>";
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsBool()) return "<missing>";
  return member->value.GetBool() ? "true" : "false";
}

// The lines that answer a command, in order.
std::vector<const rapidjson::Value*> commandLines(const HarnessRun& run) {
  std::vector<const rapidjson::Value*> lines;
  for (const rapidjson::Document& line : run.lines) {
    if (text(line, "cmd") != "<missing>") lines.push_back(&line);
  }
  return lines;
}

std::vector<std::string> commandNames(const HarnessRun& run) {
  std::vector<std::string> names;
  for (const rapidjson::Value* line : commandLines(run)) names.push_back(text(*line, "cmd"));
  return names;
}

// The kinds of the "apply" lines, in order.
std::vector<std::int64_t> appliedKinds(const HarnessRun& run) {
  std::vector<std::int64_t> kinds;
  for (const rapidjson::Value* line : commandLines(run)) {
    if (text(*line, "cmd") == "apply") kinds.push_back(number(*line, "kind"));
  }
  return kinds;
}

// The "registers" member of a line as name and value pairs.
std::vector<std::pair<std::string, std::int64_t>> registers(const rapidjson::Value& line) {
  std::vector<std::pair<std::string, std::int64_t>> values;
  const auto member = line.FindMember("registers");
  if (member == line.MemberEnd() || !member->value.IsObject()) return values;
  for (const auto& entry : member->value.GetObject()) {
    values.emplace_back(entry.name.GetString(),
                        entry.value.IsInt64() ? entry.value.GetInt64() : -1);
  }
  return values;
}

// True when some register set of `configuration`, or of a configuration nested in it, writes
// `value` to the register `name`.
bool writesRegister(const rapidjson::Value& configuration, const std::string& name,
                    std::int64_t value) {
  const auto tasks = configuration.FindMember("tasks");
  if (tasks != configuration.MemberEnd() && tasks->value.IsArray()) {
    for (const rapidjson::Value& task : tasks->value.GetArray()) {
      if (text(task, "type") != "register_set") continue;
      const auto commands = task.FindMember("commands");
      if (commands == task.MemberEnd() || !commands->value.IsArray()) continue;
      for (const rapidjson::Value& command : commands->value.GetArray()) {
        if (text(command, "op") == "write" && text(command, "register") == name &&
            number(command, "value") == value) {
          return true;
        }
      }
    }
  }
  const auto nested = configuration.FindMember("configurations");
  if (nested == configuration.MemberEnd() || !nested->value.IsArray()) return false;
  for (const rapidjson::Value& inner : nested->value.GetArray()) {
    if (writesRegister(inner, name, value)) return true;
  }
  return false;
}

TEST(HarnessTest, UsageErrorsExitWithOneLineOnStderr) {
  struct Case {
    const char* what;
    std::string arguments;
    const char* mentioned;  // what the error line must name
  };
  const Case cases[] = {
      {"unknown option", "--json --bogus", "--bogus"},
      {"missing plug-in file",
       "--json --plugin " + quoted(binaryDir + "/lib/no_such_plugin.so") + " init",
       "no_such_plugin.so"},
      {"library without the entry points",
       "--json --plugin " + quoted(QEL_STANDIN_LIBRARY) + " init", "createSourceConfigApi"},
      {"--cpus not a number", "--json --cpus many", "many"},
      {"--cpus negative", "--json --cpus -1", "-1"},
      {"--reg value above 32 bits", "--json --reg PMC_CFG=0x100000000", "PMC_CFG=0x100000000"},
      {"unknown command", "--json init frobnicate", "frobnicate"},
      {"command without its argument", "--json init apply", "apply"},
      {"kind not a number", "--json config two", "two"},
      {"missing script", "--json --script " + quoted(binaryDir + "/no_such_script.txt"),
       "no_such_script.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HarnessRun run = runHarness(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.lines.empty());
    ASSERT_FALSE(run.errors.empty());
    EXPECT_EQ(run.errors.rfind("pmc-host: ", 0), 0u) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_NE(run.errors.find(c.mentioned), std::string::npos) << run.errors;
  }
}

TEST(HarnessTest, HelpPrintsUsageAndExitsZero) {
  pmc_test::TempDir directory;
  const std::string outPath = (directory.path() / "help.txt").string();
  const HarnessRun run = runHarness("--help >" + quoted(outPath));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  std::ifstream file(outPath, std::ios::binary);
  const std::string help((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(help.rfind("Usage: pmc-host", 0), 0u) << help;
  for (const char* option : {"--plugin", "--config-dir", "--collateral-root", "--script"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(HarnessTest, InitAndNameInEveryFileModeAndWithoutTheHostDependency) {
  struct Case {
    const char* what;
    std::string options;
    const char* initResult;
  };
  const Case cases[] = {
      {"collateral fallback beside the harness", "", "true"},
      {"directory mode", "--config-dir config", "true"},
      {"central collateral manager", "--collateral-root " + quoted(binaryDir + "/targets/test"),
       "true"},
      {"no host API object", "--no-dependency", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HarnessRun run = runHarness("--json " + c.options + " init name");
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::vector<const rapidjson::Value*> lines = commandLines(run);
    ASSERT_EQ(commandNames(run), (std::vector<std::string>{"init", "name"}));
    EXPECT_EQ(flag(*lines[0], "result"), c.initResult);
    EXPECT_EQ(text(*lines[1], "name"), "pmc_cfg_api");
  }
}

TEST(HarnessTest, RequestFromStandardInputAnswersTheSourceData) {
  pmc_test::TempDir directory;
  const std::string script = directory.write(
      "session.txt",
      "# get-data of the register-mode source\n"
      "init\n\n"
      R"(request {"recipient":"pmc_cfg_api","requestType":"get-data","requestArguments":"{\"name\":\"pmc\"}"})"
      "\n");
  const HarnessRun run = runHarness("--json --script - <" + quoted(script));
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::vector<const rapidjson::Value*> lines = commandLines(run);
  ASSERT_EQ(commandNames(run), (std::vector<std::string>{"init", "request"}));
  EXPECT_EQ(flag(*lines[0], "result"), "true");
  EXPECT_EQ(text(*lines[1], "answer"), R"({"name":"pmc","enabled":0,"panelEnabled":0})");
  EXPECT_EQ(number(*lines[1], "status"), 0);
}

TEST(HarnessTest, DemoSessionEnablesThePmcDebugMessageBitOnTheTarget) {
  const HarnessRun run =
      runHarness("--json --script " + quoted(sourceDir + "/examples/demo_session.txt"));
  EXPECT_EQ(run.status, 0) << run.errors;
  // One answer per command, in the script's order; "sequence" applies kinds 0, 2 and 1.
  EXPECT_EQ(commandNames(run),
            (std::vector<std::string>{"init", "name", "request", "request", "request", "request",
                                      "config", "apply", "config", "apply", "apply", "apply",
                                      "apply", "registers", "save", "restore", "request"}));
  EXPECT_EQ(appliedKinds(run), (std::vector<std::int64_t>{2, 1, 0, 2, 1}));

  const std::vector<const rapidjson::Value*> lines = commandLines(run);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(text(*lines[6], "cmd"), "config");
  const auto configuration = lines[6]->FindMember("configuration");
  ASSERT_NE(configuration, lines[6]->MemberEnd());
  EXPECT_TRUE(writesRegister(configuration->value, "PMC_CFG", 1048576));

  // "apply 2" after the update that enabled "pmc": bit 20 of PMC_CFG is set on the target.
  const rapidjson::Value& apply = *lines[7];
  EXPECT_EQ(number(apply, "kind"), 2);
  bool found = false;
  for (const auto& [name, value] : registers(apply)) {
    if (name != "PMC_CFG") continue;
    found = true;
    EXPECT_EQ(value, 1048576);
  }
  EXPECT_TRUE(found) << "PMC_CFG is not on the target";
}

TEST(HarnessTest, LogEventsFollowTheDebugSwitchOfTheChild) {
  struct Case {
    const char* what;
    std::string environment;
    bool logged;
  };
  const Case cases[] = {
      {"switch on", childVariable(apiSwitch, "1"), true},
      {"switches off", childVariable(apiSwitch, nullptr) + childVariable(sourceSwitch, nullptr),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HarnessRun run = runHarness("--json init name", c.environment);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(commandNames(run), (std::vector<std::string>{"init", "name"}));
    int debugLines = 0;
    int logLines = 0;
    for (const rapidjson::Document& line : run.lines) {
      if (text(line, "event") != "log") continue;
      ++logLines;
      const std::string logText = text(line, "text");
      if (number(line, "level") == 1 && logText.rfind("[DEBUG] ", 0) == 0 &&
          logText.back() == '\n') {
        ++debugLines;
      }
    }
    if (c.logged) {
      EXPECT_GT(debugLines, 0);
    } else {
      EXPECT_EQ(logLines, 0);
    }
  }
}

TEST(HarnessTest, WithoutCommandsRunsInitThenTheTraceSequence) {
  const HarnessRun run = runHarness("--json --reg PMC_CFG=0x5");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(commandNames(run), (std::vector<std::string>{"init", "apply", "apply", "apply"}));
  EXPECT_EQ(appliedKinds(run), (std::vector<std::int64_t>{0, 2, 1}));
  for (const rapidjson::Value* line : commandLines(run)) {
    if (text(*line, "cmd") != "apply") continue;
    // Every source starts disabled, so the start value of --reg stays as it was.
    EXPECT_EQ(registers(*line),
              (std::vector<std::pair<std::string, std::int64_t>>{{"PMC_CFG", 5}}));
  }
}

TEST(HarnessTest, WithoutTargetServiceNoTaskIsApplied) {
  pmc_test::TempDir directory;
  const std::string script =
      directory.write("session.txt", std::string("init\n") + enablePmc + "\napply 2\nregisters\n");
  const HarnessRun run =
      runHarness("--json --no-target-config --reg PMC_CFG=7 --script " + quoted(script));
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::vector<const rapidjson::Value*> lines = commandLines(run);
  ASSERT_EQ(commandNames(run), (std::vector<std::string>{"init", "request", "apply", "registers"}));
  const auto tasks = lines[2]->FindMember("tasks");
  ASSERT_NE(tasks, lines[2]->MemberEnd());
  ASSERT_TRUE(tasks->value.IsArray());
  EXPECT_FALSE(tasks->value.Empty());
  for (const rapidjson::Value& task : tasks->value.GetArray()) {
    EXPECT_EQ(flag(task, "ok"), "false");
    EXPECT_EQ(text(task, "message"), "no target configuration service");
  }
  EXPECT_EQ(registers(*lines[3]),
            (std::vector<std::pair<std::string, std::int64_t>>{{"PMC_CFG", 7}}));
}

// Ill-formed UTF-8 of every kind, between ASCII letters, ending with a cut sequence; and the
// same text as the harness must print it in --json, with one U+FFFD per ill-formed subpart.
const std::string illFormedText =
    "a\xFF"
    "b\xC0\xAF"
    "c\xED\xA0\x80"
    "d\xF4\x90\x80\x80"
    "e\xF0\x9F\x98\x80"
    "f\xE2\x82";
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

// `text` with every '~' standing for one U+FFFD.
std::string withReplacements(const std::string& text) {
  std::string result;
  for (const char c : text) result += c == '~' ? replacement : std::string(1, c);
  return result;
}

const std::string repairedText = withReplacements(
    "a~b~~c~~~d~~~~e\xF0\x9F\x98\x80"
    "f~");

// A script whose answers echo `illFormedText`: a request that is not JSON, whose answer quotes
// it, and a restore whose notification carries it.
std::string illFormedScript() {
  const std::string restore =
      R"(restore {"sources":[{"name":"pmc","enabled":0,"panelEnabled":1,"note":")" + illFormedText +
      R"("}]})";
  return "init\nrequest " + illFormedText + "\n" + restore + "\nregisters\n";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(HarnessTest, JsonLinesReplaceIllFormedUtf8) {
  pmc_test::TempDir directory;
  const std::string script = directory.write("ill_formed.txt", illFormedScript());
  std::string options = "--json --script " + quoted(script);
#if !defined(_WIN32)
  // A register name the user gives comes back as a key. Windows passes the command line through
  // its code page, which need not keep these bytes, so the case runs elsewhere only.
  options += " --reg \"R" + illFormedText + "=5\"";
#endif
  // With the log switch on, the plug-in's log lines quote the request too.
  const HarnessRun run = runHarness(options, childVariable(apiSwitch, "1"));
  EXPECT_EQ(run.status, 0) << run.errors;

  const std::vector<const rapidjson::Value*> lines = commandLines(run);
  ASSERT_EQ(commandNames(run),
            (std::vector<std::string>{"init", "request", "restore", "registers"}));
  EXPECT_TRUE(contains(text(*lines[1], "answer"), repairedText)) << text(*lines[1], "answer");
  EXPECT_EQ(flag(*lines[2], "result"), "true");
#if !defined(_WIN32)
  EXPECT_EQ(registers(*lines[3]),
            (std::vector<std::pair<std::string, std::int64_t>>{{"R" + repairedText, 5}}));
#endif
  int notifications = 0;
  int quotingLogLines = 0;
  for (const rapidjson::Document& line : run.lines) {
    if (text(line, "event") == "notification") {
      ++notifications;
      EXPECT_TRUE(contains(text(line, "text"), repairedText)) << text(line, "text");
    }
    if (text(line, "event") == "log" && contains(text(line, "text"), repairedText)) {
      ++quotingLogLines;
    }
  }
  EXPECT_EQ(notifications, 1);
  EXPECT_GT(quotingLogLines, 0);
}

TEST(HarnessTest, PlainOutputKeepsTheBytesAsTheyCame) {
  pmc_test::TempDir directory;
  const std::string script = directory.write("ill_formed.txt", illFormedScript());
  const HarnessOutput run = runHarnessRaw("--script " + quoted(script));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(contains(run.out, "request   status 0: ")) << run.out;
  EXPECT_TRUE(contains(run.out, illFormedText)) << run.out;
  EXPECT_FALSE(contains(run.out, replacement)) << run.out;
}

TEST(HarnessTest, OddInputStillRunsEveryCommand) {
  pmc_test::TempDir directory;
  const std::string script = directory.write("odd.txt",
                                             "save\r\n"
                                             "request\n"
                                             "request {\n"
                                             "restore\n"
                                             "restore [1]\n"
                                             "   # indented comment\n"
                                             "config -7\n"
                                             "apply 99\n"
                                             "name\n");
  const HarnessRun run = runHarness("--json --script " + quoted(script));
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::vector<const rapidjson::Value*> lines = commandLines(run);
  ASSERT_EQ(commandNames(run), (std::vector<std::string>{"save", "request", "request", "restore",
                                                         "restore", "config", "apply", "name"}));
  EXPECT_EQ(flag(*lines[3], "result"), "false");
  EXPECT_EQ(flag(*lines[4], "result"), "false");
  EXPECT_EQ(number(*lines[5], "kind"), -7);
  EXPECT_EQ(number(*lines[6], "kind"), 99);
  EXPECT_EQ(text(*lines[7], "name"), "pmc_cfg_api");
}
}  // namespace
