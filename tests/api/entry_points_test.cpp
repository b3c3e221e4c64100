// The seven functions the host calls, driven the way the host drives them. The bundled examples
// sit in <build>/config (directory mode, "config") next to the test executable's directory.
#include "pmc_cfg_api/entry_points.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "api_test_fixture.h"
#include "host/configuration.h"
#include "host/debug_ctl.h"
#include "host/sequencer.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/log_entries.h"
#include "support/notifications.h"
#include "support/scoped_env.h"

namespace pmc_api_test {
namespace {
// A host component that is a sequencer participant but not the host's API object.
class OtherSequencer : public qel::ISequencerApi {
 public:
  // The index is ignored and the result is not read by the tests here; the object matters by its
  // type alone, as a sequencer that must not be accepted as the host API.
  qel::Configuration getConfig(int) override { return qel::Configuration("other"); }
};

// Frees the object through the entry point, as the host does.
struct EntryPointDelete {
  // std::unique_ptr calls its deleter for non-null pointers only, so the null case of
  // deleteSourceConfigApi has to be tested by a direct call and not through an ApiHandle.
  void operator()(TraceSourceConfigApi* api) const { deleteSourceConfigApi(api); }
};
using ApiHandle = std::unique_ptr<TraceSourceConfigApi, EntryPointDelete>;

// The first element selects directory mode and the second is the file name. The object is created
// but has no host API yet, so a test must call setupSourceConfigApiDependency before
// initSourceConfigApi can succeed.
ApiHandle createBundled() {
  return ApiHandle(createSourceConfigApi({"config", "trace_sources.xml"}));
}

// Adds nothing to ApiTest; it gives these tests a suite name of their own and is the base of
// ThrowingSinkTest further down.
class EntryPointsTest : public ApiTest {};

// Keeps the order a session needs: create, hand over the host API, set the sink, initialise, and
// only then send requests or restore state.
TEST_F(EntryPointsTest, HostSessionOnTheBundledExamples) {
  const ApiHandle api = createBundled();
  ASSERT_NE(api.get(), nullptr);
  setupSourceConfigApiDependency(api.get(), &host.api, "class qel::ZephalonApi");
  // The sink is set without naming an object, so it is shared by all API objects in the process.
  setSourceConfigApiFuncPtr(&pmc_test::recordNotification);
  ASSERT_TRUE(initSourceConfigApi(api.get()));

  std::string answer;
  // The return value is 0 for refused requests as well (see
  // ResponseCallAnswersZeroAndReplacesTheResponse), so the text in the answer is what tells
  // success from failure.
  EXPECT_EQ(getSourceConfigApiResponse(api.get(), request("get-data", R"({"name":"pmc"})"), answer),
            0);
  EXPECT_EQ(answer, R"({"name":"pmc","enabled":0,"panelEnabled":0})");
  EXPECT_EQ(getSourceConfigApiResponse(api.get(), request("get-data", R"({"name":"pmc_script"})"),
                                       answer),
            0);
  EXPECT_EQ(answer, R"({"name":"pmc_script","enabled":0,"panelEnabled":0})");
  // The state names pmc_script only, so one notification is due, and none for pmc.
  EXPECT_TRUE(
      api->loadApiState(R"({"sources":[{"name":"pmc_script","enabled":1,"panelEnabled":1}]})"));
  // The value of eventData is a string that holds JSON itself, hence the escaped quotes. Comparing
  // the whole list also shows that initialisation and the two get-data requests announced nothing.
  EXPECT_EQ(
      pmc_test::notifications(),
      std::vector<std::string>{
          R"({"source":"pmc_cfg_api","eventType":"update","eventData":"{\"name\":\"pmc_script\",\"enabled\":1,\"panelEnabled\":1}"})"});
}

// Each entry point that takes the object gets null here. Init reports failure, the response call
// still fills in its answer, and the others return without touching anything.
TEST_F(EntryPointsTest, NullObjectIsRefusedByInitAndIgnoredByTheOthers) {
  // The arguments are the API switch, then the sources' switch. With the API switch on, the empty
  // log further down means that the calls write no line, not that lines were suppressed.
  const ScopedLogSwitches apiOnly(true, false);
  LogCapture capture;
  EXPECT_FALSE(initSourceConfigApi(nullptr));
  // The line is written even for a null object, and it is the only one: the refusal itself is not
  // logged.
  EXPECT_EQ(
      logEntries(capture),
      std::vector<std::string>{"[DEBUG] initSourceConfigApi DBG: called initSourceConfigApi"});

  // Drops the line of initSourceConfigApi, so that the next check sees only what deleting null and
  // setting a null sink write, which is nothing.
  capture.clear();
  deleteSourceConfigApi(nullptr);
  setSourceConfigApiFuncPtr(nullptr);
  EXPECT_TRUE(capture.lines().empty());

  // A marker text: for a null object the output must keep what it held, unlike the response below,
  // which is replaced.
  std::string name = "unchanged";
  getSourceConfigApiName(nullptr, name);
  EXPECT_EQ(name, "unchanged");
  // Nothing can be observed afterwards; the call only has to return although the type name matches
  // and there is no object to store the host API in.
  setupSourceConfigApiDependency(nullptr, &host.api, "qel::ZephalonApi");
  std::string answer = "stale";
  // Even without an object the call returns 0 and overwrites the stale text. The blank at the end
  // of the answer is part of it.
  EXPECT_EQ(getSourceConfigApiResponse(nullptr, request("get-data", R"({"name":"pmc"})"), answer),
            0);
  EXPECT_EQ(answer, "ERROR: pmc_cfg_api not initialized ");
}

// The log order shows that the entry point writes its own line before it constructs the object,
// whose constructor writes the path line.
TEST_F(EntryPointsTest, CreateWritesItsLineBeforeTheObjectsFilePath) {
  const ScopedLogSwitches apiOnly(true, false);
  LogCapture capture;
  const ApiHandle api = createBundled();
  const std::vector<std::string> entries = logEntries(capture);
  // An ASSERT, because both entries are indexed below.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "[DEBUG] createSourceConfigApi DBG: called createSourceConfigApi");
  // Only the start and the end of the path line are compared; the part between them is the
  // directory of the test executable and differs between machines.
  const std::string pathLine =
      "[DEBUG] pmc_cfg_api::TraceSourceConfigApi::TraceSourceConfigApi [pmc_cfg_api] File path: ";
  EXPECT_EQ(entries[1].substr(0, pathLine.size()), pathLine);
  // With the escapes resolved this is \..\config\trace_sources.xml: one level up from the
  // executable's directory, then the directory given as first argument, then the file name.
  const std::string file = "\\..\\config\\trace_sources.xml";
  // Without this guard the unsigned subtraction below would wrap around for a short entry, and
  // substr would throw instead of the test failing with a message.
  ASSERT_GT(entries[1].size(), file.size());
  EXPECT_EQ(entries[1].substr(entries[1].size() - file.size()), file);

  capture.clear();
  // Creates an object from an empty argument list and deletes it at once; the entry point's line
  // must come first here too.
  deleteSourceConfigApi(createSourceConfigApi({}));
  const std::vector<std::string> withoutArguments = logEntries(capture);
  ASSERT_FALSE(withoutArguments.empty());
  // Only the first entry is compared, so the lines the constructor adds for the missing file name
  // are left open here.
  EXPECT_EQ(withoutArguments.front(),
            "[DEBUG] createSourceConfigApi DBG: called createSourceConfigApi");
}

// Missing elements do not stop the creation. The object exists in every row, and a missing file
// shows only when initSourceConfigApi fails.
TEST_F(EntryPointsTest, MissingArgumentsReadAsEmptyTexts) {
  struct Case {
    std::vector<std::string> args;
    bool initialises;
  };
  const Case cases[] = {
      {{}, false},                                       // collateral mode, no file name
      {{"config"}, false},                               // directory mode, no file name
      {{"", "trace_sources.xml"}, true},                 // collateral fallback finds the example
      {{"config", "trace_sources.xml", "extra"}, true},  // further elements are not read
  };
  for (const Case& c : cases) {
    // The rows have 0, 1, 2 and 3 arguments, so the size alone identifies the failing row.
    SCOPED_TRACE(c.args.size());
    const ApiHandle api(createSourceConfigApi(c.args));
    ASSERT_NE(api.get(), nullptr);
    // The host API is handed over in every row, so a failing initialisation comes from the
    // arguments and not from a missing dependency.
    setupSourceConfigApiDependency(api.get(), &host.api, "qel::ZephalonApi");
    EXPECT_EQ(initSourceConfigApi(api.get()), c.initialises);
    std::string answer;
    getSourceConfigApiResponse(api.get(), request("get-data", R"({"name":"pmc"})"), answer);
    // After a failed initialisation the object answers as if it had never been initialised.
    EXPECT_EQ(answer, c.initialises ? R"({"name":"pmc","enabled":0,"panelEnabled":0})"
                                    : "ERROR: pmc_cfg_api not initialized ");
  }

  // Switched on after the loop, so that the capture holds only the lines of the one creation
  // below.
  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  const ApiHandle none(createSourceConfigApi({}));
  // With no file name to report, the expected text ends right after the colon and its blank.
  EXPECT_TRUE(hasEntry(logEntries(capture),
                       "[ERROR] pmc_cfg_api::TraceSourceConfigApi::TraceSourceConfigApi "
                       "[pmc_cfg_api] File not found: "));
}

// The type name is searched for "qel::ZephalonApi" as a case-sensitive substring, so text before
// or after it does no harm, while a missing namespace or another letter case makes the call leave
// the object unused.
TEST_F(EntryPointsTest, DependencyIsTakenWhenItsTypeNameContainsTheHostApiClass) {
  struct Case {
    const char* typeName;
    bool taken;
  };
  const Case cases[] = {
      {"qel::ZephalonApi", true},
      {"class qel::ZephalonApi", true},    // a compiler's name with the class keyword
      {"qel::ZephalonApiExtended", true},  // a longer name beginning with it
      {"ZephalonApi", false},              // no namespace
      {"QEL::ZEPHALONAPI", false},         // letter case counts
      {"qel::zephalonApi", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeName);
    // A new object for each row, since a host API taken in one row would stay with the object and
    // let a later row initialise.
    const ApiHandle api = createBundled();
    // The switch is turned on after the creation, so the capture holds the line of the dependency
    // call alone.
    const ScopedLogSwitches apiOnly(true, false);
    const LogCapture capture;
    setupSourceConfigApiDependency(api.get(), &host.api, c.typeName);
    // The line is the same whether the dependency is taken or not, and it repeats the type name as
    // passed; for the empty name it ends with "with ".
    EXPECT_EQ(
        logEntries(capture),
        std::vector<std::string>{std::string("[DEBUG] setupSourceConfigApiDependency DBG: called "
                                             "setupSourceConfigApiDependency with ") +
                                 c.typeName});
    // Whether the dependency was taken is seen through initialisation, which needs the host API.
    EXPECT_EQ(initSourceConfigApi(api.get()), c.taken);
  }
}

// The type name decides whether the second object is considered at all, and its real type then
// decides what is stored. A matching name with a foreign object or null therefore erases the host
// API taken before, while another name leaves it in place.
TEST_F(EntryPointsTest, SecondDependencyOfAnotherTypeLeavesNoHostApi) {
  // Declared outside the loop so that it outlives each API object that was given its address.
  OtherSequencer other;
  struct Case {
    const char* name;
    qel::ISequencerApi* second;
    const char* secondType;
    bool initialises;
  };
  const Case cases[] = {
      {"matching name, other type", &other, "qel::ZephalonApi", false},
      {"matching name, null", nullptr, "class qel::ZephalonApi", false},
      {"other name, other type", &other, "OtherSequencer", true},  // the first one stays
      {"matching name, host API again", &host.api, "qel::ZephalonApi", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ApiHandle api = createBundled();
    setupSourceConfigApiDependency(api.get(), &host.api, "qel::ZephalonApi");
    setupSourceConfigApiDependency(api.get(), c.second, c.secondType);

    // The sources' switch is the one needed here, because the error is written by
    // TraceSource::initialize and not by the API object.
    const ScopedLogSwitches sourcesOnly(false, true);
    const LogCapture capture;
    EXPECT_EQ(initSourceConfigApi(api.get()), c.initialises);
    // Compared with the negated result, so the check works both ways: the error must be there when
    // initialisation fails and absent when it succeeds.
    EXPECT_EQ(hasEntry(logEntries(capture),
                       "[ERROR] pmc_cfg_api::TraceSource::initialize [pmc] "
                       "Unable to initialize - QEL API is invalid/null"),
              !c.initialises);
  }
}

TEST_F(EntryPointsTest, NameOverwritesWhateverTheOutputHeld) {
  const ApiHandle api = createBundled();
  // An empty, a longer and a shorter text: the longer one would show leftover characters, and
  // "pmc" would show a name that was appended, as in "pmcpmc_cfg_api".
  for (const char* held : {"", "something much longer than the name of the api", "pmc"}) {
    SCOPED_TRACE(held);
    std::string name = held;
    getSourceConfigApiName(api.get(), name);
    EXPECT_EQ(name, "pmc_cfg_api");
  }
}

TEST_F(EntryPointsTest, ResponseCallAnswersZeroAndReplacesTheResponse) {
  const ApiHandle api = createBundled();
  setupSourceConfigApiDependency(api.get(), &host.api, "qel::ZephalonApi");
  struct Case {
    const char* request;
    const char* answer;
  };
  // Before initialisation the request is not looked at: an empty text and a well-formed dbg-print
  // get the same answer.
  const Case beforeInit[] = {
      {"", "ERROR: pmc_cfg_api not initialized "},
      {R"({"recipient":"pmc_cfg_api","requestType":"dbg-print","requestArguments":""})",
       "ERROR: pmc_cfg_api not initialized "},
  };
  // The rejected text is repeated after the dash, so the empty request yields the bare prefix and
  // "[" yields the prefix followed by "[".
  const Case afterInit[] = {
      {"", "ERROR: invalid Json  - "},
      {"[", "ERROR: invalid Json  - ["},
      {R"({"recipient":"pmc_cfg_api","requestType":"dbg-print","requestArguments":""})", "OK"},
      {R"({"recipient":"x","requestType":"dbg-print","requestArguments":""})",
       "Request: dbg-print, Response: ERROR: invalid input \n\tDescription: incorrect recipient"},
  };
  for (const Case& c : beforeInit) {
    SCOPED_TRACE(c.request);
    // Text left from an earlier call must be replaced, not extended.
    std::string response = "stale response";
    EXPECT_EQ(getSourceConfigApiResponse(api.get(), c.request, response), 0);
    EXPECT_EQ(response, c.answer);
  }
  ASSERT_TRUE(initSourceConfigApi(api.get()));
  for (const Case& c : afterInit) {
    SCOPED_TRACE(c.request);
    std::string response = "stale response";
    EXPECT_EQ(getSourceConfigApiResponse(api.get(), c.request, response), 0);
    EXPECT_EQ(response, c.answer);
  }

  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  std::string response;
  getSourceConfigApiResponse(api.get(), "", response);
  const std::vector<std::string> entries = logEntries(capture);
  ASSERT_FALSE(entries.empty());
  // The entry point's line precedes whatever the API object writes for the same request, so only
  // the first entry is compared.
  EXPECT_EQ(entries.front(),
            "[DEBUG] getSourceConfigApiResponse DBG: called getSourceConfigApiResponse");
}

// Neither the sink nor the switch belongs to an object: one call sets the sink for both, and one
// switch gates the lines of both.
TEST_F(EntryPointsTest, TwoObjectsShareTheSinkAndTheSwitch) {
  const ApiHandle first = createBundled();
  const ApiHandle second = createBundled();
  for (TraceSourceConfigApi* api : {first.get(), second.get()}) {
    setupSourceConfigApiDependency(api, &host.api, "qel::ZephalonApi");
    ASSERT_TRUE(initSourceConfigApi(api));
  }
  const std::string state = R"({"sources":[{"name":"pmc","enabled":1,"panelEnabled":0}]})";
  // The notification does not say which object sent it, so the two expected texts are equal and
  // their number shows that both objects reported.
  const std::string notification =
      R"({"source":"pmc_cfg_api","eventType":"update","eventData":"{\"name\":\"pmc\",\"enabled\":1,\"panelEnabled\":0}"})";

  setSourceConfigApiFuncPtr(&pmc_test::recordNotification);
  EXPECT_TRUE(first->loadApiState(state));
  EXPECT_TRUE(second->loadApiState(state));
  EXPECT_EQ(pmc_test::notifications(), (std::vector<std::string>{notification, notification}));

  // Replacing the sink with null stops the notifications of both.
  setSourceConfigApiFuncPtr(nullptr);
  EXPECT_TRUE(first->loadApiState(state));
  EXPECT_TRUE(second->loadApiState(state));
  // Still the two notifications from before: the restores succeed without a sink and add nothing.
  EXPECT_EQ(pmc_test::notifications().size(), 2u);

  // Lives through both the switched-on and the switched-off calls, so the two lines expected at
  // the end also prove that the last two calls wrote none.
  const LogCapture capture;
  std::string name;
  {
    const ScopedLogSwitches apiOn(true, false);
    getSourceConfigApiName(first.get(), name);
    getSourceConfigApiName(second.get(), name);
  }
  getSourceConfigApiName(first.get(), name);
  getSourceConfigApiName(second.get(), name);
  const std::string line =
      "[DEBUG] getSourceConfigApiName DBG: called getSourceConfigApiName - name is pmc_cfg_api";
  EXPECT_EQ(logEntries(capture), (std::vector<std::string>{line, line}));
}
}  // namespace
}  // namespace pmc_api_test

namespace pmc_api_test {
namespace {
// Sinks of the host that throw: a log sink that throws on every line loses the lines and nothing
// else, and so does a notification sink that throws on every notification.
class ThrowingSinkTest : public EntryPointsTest {
 protected:
  // One session on the bundled examples, as its answers: initialisation, a request, the
  // configuration's shape, a restore and the state saved after it.
  std::vector<std::string> runSession() {
    const ApiHandle api = createBundled();
    setupSourceConfigApiDependency(api.get(), &host.api, "qel::ZephalonApi");
    // Each result is turned into text, so that two sessions can be compared with a single ==. A
    // new step must give the same text in every run, otherwise the comparison fails without a
    // throwing sink being the cause.
    std::vector<std::string> answers;
    answers.push_back(initSourceConfigApi(api.get()) ? "initialised" : "not initialised");
    std::string answer;
    getSourceConfigApiResponse(api.get(), request("update", R"({"name":"pmc","enabled":1})"),
                               answer);
    answers.push_back(answer);
    answers.push_back(std::to_string(api->getConfig(2).configurations().size()) + " sources");
    answers.push_back(
        api->loadApiState(R"({"sources":[{"name":"pmc_script","enabled":1,"panelEnabled":1}]})")
            ? "restored"
            : "not restored");
    // Taken after the restore, so the saved text reflects both the update request and the restored
    // pmc_script values.
    answers.push_back(api->getApiState());
    std::string report;
    // Only the verdict is kept; the report text does not take part in the comparison.
    answers.push_back(checkSourceConfigApi(api.get(), report) ? "clean" : "not clean");
    return answers;
  }
};

TEST_F(ThrowingSinkTest, ALogSinkThatThrowsLosesOnlyItsLines) {
  // The reference session has to run before the throwing sink is installed and while nothing
  // throws.
  const std::vector<std::string> quietAnswers = runSession();
  // Without this, two sessions that both fail to initialise would compare equal and the test would
  // pass without showing anything.
  ASSERT_EQ(quietAnswers.front(), "initialised");
  const ScopedLogSwitches bothLines(true, true);
  int lines = 0;
  // The lambda refers to the local counter, so the sink has to be removed before the counter goes
  // out of scope. It counts before it throws, since nothing after the throw would run.
  qel::setLogSink([&](int, const char*) {
    ++lines;
    throw std::runtime_error("log sink failed");
  });
  const std::vector<std::string> answers = runSession();
  qel::setLogSink(nullptr);
  // Proves that the sink was called at all; equal answers would mean little if no line had reached
  // it.
  EXPECT_GT(lines, 0);
  EXPECT_EQ(answers, quietAnswers);
}

TEST_F(ThrowingSinkTest, ANotificationSinkThatThrowsLosesOnlyItsNotifications) {
  const std::vector<std::string> quietAnswers = runSession();
  // Static, because the sink is a lambda without captures and can use a local variable only if it
  // has static storage.
  static int notifications;
  // The static keeps its value when the test is run again in the same process, so it is set back
  // here and not only initialised.
  notifications = 0;
  setSourceConfigApiFuncPtr([](std::string) {
    ++notifications;
    // An int is not matched by a handler for std::exception; only a catch-all handler stops it.
    throw 42;  // not even a std::exception
  });
  const ScopedLogSwitches apiLines(true, false);
  const LogCapture capture;
  EXPECT_EQ(runSession(), quietAnswers);
  // The session restores one source, which gives the one notification; its update request is not
  // announced.
  EXPECT_EQ(notifications, 1);
  // The swallowed exception still leaves a trace in the log, worded for a type that carries no
  // message.
  EXPECT_TRUE(capture.contains("[pmc_cfg_api] Call failed - an unknown exception"));
}
}  // namespace
}  // namespace pmc_api_test
