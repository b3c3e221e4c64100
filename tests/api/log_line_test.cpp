// The debug and error lines: their layout and levels, and the two switches that gate them.
#include "util/log_line.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "api_test_fixture.h"
#include "host/debug_ctl.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/log_entries.h"
#include "support/log_lines.h"
#include "support/scoped_env.h"

namespace pmc_api_test {
namespace {
using pmc_test::ScopedEnv;

// A variable used by these tests alone, so that switching it does not affect the lines of the API
// object or the sources.
constexpr const char* testSwitchVariable = "PMC_API_TEST_LOG_LINE_SWITCH";

// Writes five lines through the macros, then takes each captured line apart and puts it together
// again, so that both the single parts and the complete text are checked.
TEST(LogLineTest, ComposesPrefixFunctionLineNumberBodyAndNewline) {
  const ScopedEnv on(testSwitchVariable, "1");
  const DebugCtl logSwitch(testSwitchVariable);
  const LogCapture capture;

  const std::string path = "C:\\cfg\\top.xml";
  PMC_DEBUG_LINE(logSwitch, "initSourceConfigApi", "DBG: called initSourceConfigApi");
  // The body may be a whole stream expression; the macro inserts it as written, which is why "<<"
  // can appear inside the argument.
  PMC_ERROR_LINE(logSwitch, "pmc_cfg_api::TraceSourceConfigApi::initialize",
                 "[pmc_cfg_api] Unable to initialize - couldn't open input file: " << path);
  PMC_DEBUG_LINE(logSwitch, "pmc_cfg_api::TraceSourceConfigApi::TraceSourceConfigApi",
                 "count " << 3 << ", negative " << -7);
  PMC_DEBUG_LINE(logSwitch, "formatError", "");
  // The macro adds its own line feed without looking at the end of the body.
  PMC_ERROR_LINE(logSwitch, "formatResponse", "ends with a line feed\n");

  struct Expected {
    int level;
    const char* prefix;
    const char* function;
    const char* body;
  };
  // Debug lines reach the sink with level 1 and error lines with level 4.
  const Expected expected[] = {
      {1, "[DEBUG] ", "initSourceConfigApi", "DBG: called initSourceConfigApi"},
      {4, "[ERROR] ", "pmc_cfg_api::TraceSourceConfigApi::initialize",
       "[pmc_cfg_api] Unable to initialize - couldn't open input file: C:\\cfg\\top.xml"},
      {1, "[DEBUG] ", "pmc_cfg_api::TraceSourceConfigApi::TraceSourceConfigApi",
       "count 3, negative -7"},
      {1, "[DEBUG] ", "formatError", ""},  // the blank after the number stays
      {4, "[ERROR] ", "formatResponse", "ends with a line feed\n"},  // so the line ends "\n\n"
  };
  // An ASSERT, because the loop indexes the captured lines by the position of the expected ones.
  ASSERT_EQ(capture.lines().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const pmc_test::LogLine& line = capture.lines()[i];
    SCOPED_TRACE(line.text);
    LogEntry entry;
    ASSERT_TRUE(splitLogLine(line.level, line.text, entry));
    EXPECT_EQ(line.level, expected[i].level);
    EXPECT_EQ(entry.prefix, expected[i].prefix);
    EXPECT_EQ(entry.function, expected[i].function);
    // Only the form of the number is checked, since its value moves whenever this file is edited.
    EXPECT_TRUE(isLineNumber(entry.number));
    EXPECT_EQ(entry.body, expected[i].body);
    // Joining the parts again must give the exact text, so nothing can hide between them. The
    // first line, for example, is "[DEBUG] initSourceConfigApi:", the number, a blank, "DBG:
    // called initSourceConfigApi" and a line feed.
    EXPECT_EQ(line.text,
              entry.prefix + entry.function + ":" + entry.number + " " + entry.body + "\n");
  }
}

TEST(LogLineTest, SwitchedOffComposesNothingAndCallsNoSink) {
  // A null value leaves the switch off.
  const ScopedEnv off(testSwitchVariable, nullptr);
  const DebugCtl logSwitch(testSwitchVariable);
  const LogCapture capture;
  int composed = 0;
  // Counts its own calls, which shows whether the macro evaluates the body. With the switch off it
  // must not, so a body with side effects runs only when the line is written.
  const auto compose = [&composed] {
    ++composed;
    return "body";
  };

  PMC_DEBUG_LINE(logSwitch, "f", compose());
  PMC_ERROR_LINE(logSwitch, "f", compose());
  EXPECT_EQ(composed, 0);
  EXPECT_TRUE(capture.lines().empty());

  // The switch is asked anew for every line.
  const ScopedEnv on(testSwitchVariable, "1");
  // The same DebugCtl object as before now lets the line through, although it was created while
  // the variable was off. The count goes from 0 to 1.
  PMC_ERROR_LINE(logSwitch, "f", compose());
  EXPECT_EQ(composed, 1);
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(LogLineTest, EntryPointLineReachesTheSinkComplete) {
  const ScopedLogSwitches apiOnly(true, false);
  // Created before the capture starts, so the constructor's lines are not counted below. The
  // object is never initialised, as asking for the name does not require it.
  TraceSourceConfigApi api("C:\\tools\\bin\\", "cfg", "top.xml");
  const LogCapture capture;
  std::string name;
  getSourceConfigApiName(&api, name);

  ASSERT_EQ(capture.lines().size(), 1u);
  const pmc_test::LogLine& line = capture.lines()[0];
  EXPECT_EQ(line.level, 1);
  const std::string start = "[DEBUG] getSourceConfigApiName:";
  const std::string end = " DBG: called getSourceConfigApiName - name is pmc_cfg_api\n";
  // Strictly greater, so that at least one character is left for the line number between the two
  // fixed parts. It also keeps the unsigned subtractions below from wrapping around.
  ASSERT_GT(line.text.size(), start.size() + end.size());
  EXPECT_EQ(line.text.substr(0, start.size()), start);
  EXPECT_EQ(line.text.substr(line.text.size() - end.size()), end);
  // Cuts out what lies between the fixed parts, which are 31 and 58 characters long. With a
  // three-digit number the line has 92 characters, and the cut takes 92 - 31 - 58 = 3 of them from
  // position 31.
  EXPECT_TRUE(
      isLineNumber(line.text.substr(start.size(), line.text.size() - start.size() - end.size())));
}

// Which switch a line belongs to, by the code that writes it: the entry points and the API
// object answer to TRACE_SRC_CFG_API_DEBUG_PMC, the sources to TRACE_SRC_DEBUG_PMC.
enum class Owner { Api, Source, Unknown };

// Free functions are matched by their whole name and class members by their qualified prefix. A
// function that starts writing lines has to be covered here, otherwise
// EachSwitchGatesOnlyItsOwnLines fails with Owner::Unknown.
Owner ownerOf(const std::string& function) {
  const std::string apiFunctions[] = {"createSourceConfigApi",
                                      "setupSourceConfigApiDependency",
                                      "initSourceConfigApi",
                                      "getSourceConfigApiName",
                                      "getSourceConfigApiResponse",
                                      "formatResponse",
                                      "formatError"};
  for (const std::string& name : apiFunctions) {
    if (function == name) return Owner::Api;
  }
  const auto startsWith = [&function](const std::string& start) {
    // compare stops at the end of a shorter function name and then reports a difference, so no
    // length check is needed.
    return function.compare(0, start.size(), start) == 0;
  };
  if (startsWith("pmc_cfg_api::TraceSourceConfigApi::")) return Owner::Api;
  // The closing "::" keeps the classes apart: "pmc_cfg_api::TraceSourceConfigApi::initialize" does
  // not begin with "pmc_cfg_api::TraceSource::", because a "C" follows where the colon would have
  // to be.
  if (startsWith("pmc_cfg_api::TraceSource::") || startsWith("pmc_cfg_api::ITraceSource::")) {
    return Owner::Source;
  }
  return Owner::Unknown;
}

class LogSwitchTest : public ApiTest {
 protected:
  // A whole session: creation, initialisation, requests, save and restore, deletion.
  void runSession() {
    writeSources({{"pmc", "pmc.xml"}});
    // A second object from a directory that does not exist, created through the entry point and
    // deleted at once; it adds the lines of a creation that finds no file.
    deleteSourceConfigApi(createSourceConfigApi({"no_such_dir", "top.xml"}));
    std::unique_ptr<TraceSourceConfigApi> api = makeApi();
    setupSourceConfigApiDependency(api.get(), &host.api, "class qel::ZephalonApi");
    // ASSERT returns from the enclosing function, which must be void, and so ends only this
    // session. The test that called it carries on and fails on the missing lines.
    ASSERT_TRUE(initSourceConfigApi(api.get()));
    std::string answer;
    getSourceConfigApiName(api.get(), answer);
    // "dbg-print" makes both owners write: the API object its response line, and each source its
    // own description.
    getSourceConfigApiResponse(api.get(), request("dbg-print", ""), answer);
    EXPECT_EQ(answer, "OK");
    getSourceConfigApiResponse(api.get(), request("get-data", R"({"name":"pmc"})"), answer);
    // Arguments without a name are refused, which adds an error answer to the session.
    getSourceConfigApiResponse(api.get(), request("get-data", "{}"), answer);
    // A state the object has just saved must be accepted by the same object.
    ASSERT_TRUE(api->loadApiState(api->getApiState()));
  }
};

TEST_F(LogSwitchTest, EachSwitchGatesOnlyItsOwnLines) {
  struct Case {
    bool api;
    bool sources;
  };
  // All four combinations, so that a line gated by the wrong switch shows up in at least one of
  // the mixed rows.
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("api ") + (c.api ? "on" : "off") + ", sources " +
                 (c.sources ? "on" : "off"));
    const ScopedLogSwitches switches(c.api, c.sources);
    const LogCapture capture;
    runSession();

    const std::vector<std::string> entries = logEntries(capture);
    int apiLines = 0;
    int sourceLines = 0;
    for (const pmc_test::LogLine& line : capture.lines()) {
      LogEntry entry;
      // Text that does not have the layout of a log line has no function to assign, so it counts
      // for neither owner.
      if (!splitLogLine(line.level, line.text, entry)) continue;
      const Owner owner = ownerOf(entry.function);
      // A line from a function ownerOf does not know fails here instead of silently dropping out
      // of both counts.
      EXPECT_NE(owner, Owner::Unknown) << line.text;
      apiLines += owner == Owner::Api ? 1 : 0;
      sourceLines += owner == Owner::Source ? 1 : 0;
    }
    // Comparing with the switch itself checks both directions: at least one line when it is on,
    // none when it is off.
    EXPECT_EQ(apiLines > 0, c.api);
    EXPECT_EQ(sourceLines > 0, c.sources);
    EXPECT_EQ(hasEntry(entries, "[DEBUG] initSourceConfigApi DBG: called initSourceConfigApi"),
              c.api);
    EXPECT_EQ(hasEntry(entries, "[DEBUG] formatResponse Request: dbg-print, Response: OK"), c.api);
    EXPECT_EQ(hasEntry(entries,
                       "[DEBUG] pmc_cfg_api::TraceSource::initialize Successfully "
                       "initialized pmc"),
              c.sources);
    // "dbg-print" makes every source print itself, through the source's own switch.
    EXPECT_EQ(hasEntry(entries,
                       "[DEBUG] pmc_cfg_api::ITraceSource::print [pmc] with 1 register "
                       "command(s)"),
              c.sources);
  }
}

TEST_F(LogSwitchTest, BothSwitchesOffFailuresWriteNothing) {
  // Starts before the first failure and stays until the end, so one check covers everything below.
  const LogCapture capture;
  // The file gone.xml is named here but never written, which makes the second of the two sources
  // fail.
  writeConfig("top.xml", R"(<trace_sources>
  <trace_source instanceName="pmc" configPath="pmc.xml"/>
  <trace_source instanceName="gone" configPath="gone.xml"/>
</trace_sources>)");
  writeConfig("pmc.xml", registerSourceXml("pmc"));
  writeConfig("broken.xml", "<trace_sources><trace_source");

  // Collateral mode: the top-level file is not found.
  TraceSourceConfigApi lost("", "", "no_such_file.xml");
  EXPECT_FALSE(lost.initialize());
  // Malformed top-level file.
  EXPECT_FALSE(makeApi("broken.xml")->initialize());
  // The second source's file is missing.
  std::unique_ptr<TraceSourceConfigApi> partial = makeApi();
  EXPECT_FALSE(initSourceConfigApi(partial.get()));
  // No host API object: the source refuses.
  TraceSourceConfigApi withoutHost(baseDir(), "cfg", "top.xml");
  EXPECT_FALSE(withoutHost.initialize());
  // A refused restore.
  EXPECT_FALSE(partial->loadApiState(R"({"sources":[{"name":"pmc","enabled":true}]})"));
  EXPECT_FALSE(initSourceConfigApi(nullptr));

  // Replaces the earlier top-level file by one without the missing source, so that initialisation
  // can succeed and the refusals below come from the requests.
  writeConfig("top.xml", R"(<trace_sources><trace_source instanceName="pmc" configPath="pmc.xml"/>
</trace_sources>)");
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(initSourceConfigApi(api.get()));
  std::string answer;
  getSourceConfigApiResponse(api.get(), "not json", answer);
  EXPECT_EQ(answer, "ERROR: invalid Json  - not json");
  getSourceConfigApiResponse(api.get(), request("get-data", R"({"name":"other"})"), answer);
  EXPECT_EQ(answer, "[other] Request: get-data, Response: ERROR: IP not found ");
  getSourceConfigApiResponse(api.get(), request("update", R"({"name":"pmc"})"), answer);
  EXPECT_EQ(answer,
            "[pmc] Request: update, Response: ERROR: call failed \n\tDescription: failed to "
            "update from Json");

  // The streamed message is evaluated only if the check fails, and then there is a first line to
  // show.
  EXPECT_TRUE(capture.lines().empty()) << capture.lines().front().text;
}
}  // namespace
}  // namespace pmc_api_test
