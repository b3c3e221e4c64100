// Saving and restoring the sources' settings, and the notifications a restore sends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api_test_fixture.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/log_entries.h"
#include "support/notifications.h"
#include "support/scoped_env.h"

namespace pmc_api_test {
namespace {
using pmc_test::notifications;
using pmc_test::updateNotification;

// The exact text getApiState() gives for the two sources before anything changed them. Tests
// compare it as a string, so member order and the lack of spaces matter. It serves both as the
// starting point and as proof that a refused restore changed nothing.
const std::string freshState = R"({"sources":[{"name":"pmc","enabled":0,"panelEnabled":0},)"
                               R"({"name":"pmc2","enabled":0,"panelEnabled":0}]})";

// Two initialised sources, "pmc" and "pmc2", with the recording sink installed.
class SavedStateTest : public ApiTest {
 protected:
  // The XML files have to exist before initialize() reads them. If the assertion fails, gtest
  // skips the test body, so the tests may use api without checking it.
  void SetUp() override {
    ApiTest::SetUp();
    writeSources(twoSources);
    api = makeApi();
    ASSERT_TRUE(api->initialize());
    // The sink is set through a free function, not on api, so objects that a test creates itself
    // report to the same recorder.
    setSourceConfigApiFuncPtr(&pmc_test::recordNotification);
  }

  std::unique_ptr<TraceSourceConfigApi> api;
};

// This object is never initialised, so it holds no sources, whatever its file name says.
TEST_F(SavedStateTest, WithoutSourcesTheStateIsAnEmptyList) {
  TraceSourceConfigApi empty(baseDir(), "cfg", "none.xml");
  EXPECT_EQ(empty.getApiState(), R"({"sources":[]})");
  // {"sources":[]} is one brace, nine characters for the quoted key, a colon, two brackets and a
  // brace: 14.
  EXPECT_EQ(empty.getApiState().size(), 14u);

  // Nothing to restore into: false, without a line.
  const ScopedLogSwitches both(true, true);
  // Both log switches are on, so an empty capture below means that nothing was logged, not that
  // logging was off.
  const LogCapture capture;
  EXPECT_FALSE(empty.loadApiState(freshState));
  EXPECT_FALSE(empty.loadApiState(R"({"sources":[]})"));
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_TRUE(notifications().empty());
}

// The settings go through update requests into one object, out as text, and into a second object
// that starts from the files again. Both objects must then give the same text.
TEST_F(SavedStateTest, RoundTripRestoresAndAnnouncesEverySourceInOrder) {
  EXPECT_EQ(api->getApiState(), freshState);
  ASSERT_EQ(
      api->getApiResponse(request("update", R"({"name":"pmc","enabled":1,"panelEnabled":1})")),
      "OK");
  ASSERT_EQ(
      api->getApiResponse(request("update", R"({"name":"pmc2","enabled":0,"panelEnabled":1})")),
      "OK");
  const std::string saved = api->getApiState();
  EXPECT_EQ(saved, R"({"sources":[{"name":"pmc","enabled":1,"panelEnabled":1},)"
                   R"({"name":"pmc2","enabled":0,"panelEnabled":1}]})");
  // An update request changes a source without a notification. Only the restore below sends them.
  EXPECT_TRUE(notifications().empty());

  // A new object, as after the host restarts.
  std::unique_ptr<TraceSourceConfigApi> restored = makeApi();
  ASSERT_TRUE(restored->initialize());
  EXPECT_TRUE(restored->loadApiState(saved));
  EXPECT_EQ(restored->getApiState(), saved);
  // One notification per restored source, in source order. The eventData member is a string that
  // itself holds JSON, hence the escaped quotes. The envelope is written out here, not built with
  // updateNotification(), so this check does not depend on that helper.
  EXPECT_EQ(
      notifications(),
      (std::vector<std::string>{
          R"({"source":"pmc_cfg_api","eventType":"update","eventData":"{\"name\":\"pmc\",\"enabled\":1,\"panelEnabled\":1}"})",
          R"({"source":"pmc_cfg_api","eventType":"update","eventData":"{\"name\":\"pmc2\",\"enabled\":0,\"panelEnabled\":1}"})",
      }));
}

TEST_F(SavedStateTest, ElementsAreRewrittenCompactlyForTheSource) {
  // Spacing, member order and extra members of an element: the source receives the element
  // written anew, and the notification carries that text.
  EXPECT_TRUE(api->loadApiState(R"( { "sources" : [ { "panelEnabled" : 1 , "name" : "pmc2" ,
      "enabled" : "3" , "note" : [ 1 , { "a" : null } ] } ] } )"));
  // The value "3" stays a quoted string in the notification, because the element is passed on as
  // given apart from its spacing.
  EXPECT_EQ(notifications(),
            std::vector<std::string>{updateNotification(
                R"({"panelEnabled":1,"name":"pmc2","enabled":"3","note":[1,{"a":null}]})")});
  // The source converted the string "3" to the number 3. The state has no element for pmc, which
  // leaves that source alone and does not make the result false.
  EXPECT_EQ(api->getApiState(), R"({"sources":[{"name":"pmc","enabled":0,"panelEnabled":0},)"
                                R"({"name":"pmc2","enabled":3,"panelEnabled":1}]})");
}

TEST_F(SavedStateTest, ElementsAreMatchedToSourcesByExactName) {
  // The announced member holds bare elements, in the order of the sources. The loop wraps each one
  // with updateNotification() before comparing.
  struct Case {
    const char* name;
    std::string state;
    bool result;
    std::string after;
    std::vector<std::string> announced;
  };
  // These two texts are written just as getApiState() prints a source, so one string can serve as
  // input, as part of the expected state and as the announced element.
  const std::string pmcOn = R"({"name":"pmc","enabled":1,"panelEnabled":1})";
  const std::string pmc2On = R"({"name":"pmc2","enabled":2,"panelEnabled":1})";
  const Case cases[] = {
      {"only the second source",
       R"({"sources":[)" + pmc2On + "]}",
       true,
       R"({"sources":[{"name":"pmc","enabled":0,"panelEnabled":0},)" + pmc2On + "]}",
       {pmc2On}},
      {"in reverse order",
       R"({"sources":[)" + pmc2On + "," + pmcOn + "]}",
       true,
       R"({"sources":[)" + pmcOn + "," + pmc2On + "]}",
       {pmcOn, pmc2On}},
      {"two elements of one name",
       R"({"sources":[)" + pmcOn + R"(,{"name":"pmc","enabled":5,"panelEnabled":5}]})",
       true,
       R"({"sources":[)" + pmcOn + R"(,{"name":"pmc2","enabled":0,"panelEnabled":0}]})",
       {pmcOn}},
      {"letter case differs",
       R"({"sources":[{"name":"PMC","enabled":1,"panelEnabled":1}]})",
       false,
       freshState,
       {}},
      {"unknown name",
       R"({"sources":[{"name":"pmc3","enabled":1,"panelEnabled":1}]})",
       false,
       freshState,
       {}},
      {"elements without a string name are passed over",
       R"({"sources":[5,"pmc",null,["pmc"],{"enabled":1,"panelEnabled":1},)"
       R"({"name":7,"enabled":1,"panelEnabled":1},{"name":["pmc"]},)" +
           pmcOn + "]}",
       true,
       R"({"sources":[)" + pmcOn + R"(,{"name":"pmc2","enabled":0,"panelEnabled":0}]})",
       {pmcOn}},
      {"name up to an escaped zero",
       R"({"sources":[{"name":"pmc\u0000x","enabled":1,"panelEnabled":1}]})",
       true,
       R"({"sources":[)" + pmcOn + R"(,{"name":"pmc2","enabled":0,"panelEnabled":0}]})",
       {R"({"name":"pmc\u0000x","enabled":1,"panelEnabled":1})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(api->initialize());  // every case starts from fresh sources
    // The recorder keeps adding to one list, so without this the previous case's notifications
    // would be compared too.
    notifications().clear();
    EXPECT_EQ(api->loadApiState(c.state), c.result);
    EXPECT_EQ(api->getApiState(), c.after);
    std::vector<std::string> expected;
    for (const std::string& element : c.announced) expected.push_back(updateNotification(element));
    EXPECT_EQ(notifications(), expected);
  }
}

TEST_F(SavedStateTest, EachSourceTakesTheFirstElementOfItsNameWhateverTheOrder) {
  // Four sources, the third named like the first: both take the first element named "pmc".
  writeSources({{"pmc", "a.xml"}, {"pmc2", "b.xml"}, {"pmc", "c.xml"}, {"pmc3", "d.xml"}});
  // The fixture's api was built from the earlier list of two, so the new list needs an object of
  // its own.
  std::unique_ptr<TraceSourceConfigApi> four = makeApi();
  // Builds an element in the form getApiState() prints. For example, ("pmc", 1) gives
  // {"name":"pmc","enabled":1,"panelEnabled":1}.
  const auto element = [](const std::string& name, int enabled) {
    return R"({"name":")" + name + R"(","enabled":)" + std::to_string(enabled) +
           R"(,"panelEnabled":1})";
  };
  // The outcome every case must reach. The enabled number tells which element a source took: the
  // third source must show 1, the value of the first pmc element, and never 3.
  const std::vector<std::string> taken = {element("pmc", 1), element("pmc2", 2), element("pmc", 1),
                                          element("pmc3", 4)};
  struct Case {
    const char* name;
    std::vector<std::string> elements;
  };
  // The lists differ in how far an element's position agrees with that of its source. In the first
  // list the element with 3 stands exactly in the third source's place, and still that source
  // takes the one with 1.
  const Case cases[] = {
      {"in the sources' order",
       {element("pmc", 1), element("pmc2", 2), element("pmc", 3), element("pmc3", 4)}},
      {"in order, then a name again",
       {element("pmc", 1), element("pmc2", 2), element("pmc2", 3), element("pmc3", 4)}},
      {"in order, then another order", {element("pmc", 1), element("pmc3", 4), element("pmc2", 2)}},
      {"a later source's element first",
       {element("pmc2", 2), element("pmc", 1), element("pmc", 3), element("pmc3", 4)}},
      {"an element without a name in a source's place",
       {element("pmc", 1), R"({"enabled":9})", element("pmc2", 2), element("pmc3", 4)}},
      {"an element named for the source after",
       {element("pmc", 1), element("pmc3", 4), element("pmc2", 2), element("pmc", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(four->initialize());
    notifications().clear();
    std::string state = R"({"sources":[)";
    // The text ends in '[' only before the first element, so the first gets no comma and each
    // later one does.
    for (const std::string& text : c.elements) state += (state.back() == '[' ? "" : ",") + text;
    EXPECT_TRUE(four->loadApiState(state + "]}"));
    std::string after = R"({"sources":[)";
    std::vector<std::string> expected;
    for (const std::string& text : taken) {
      after += (after.back() == '[' ? "" : ",") + text;
      expected.push_back(updateNotification(text));
    }
    EXPECT_EQ(four->getApiState(), after + "]}");
    EXPECT_EQ(notifications(), expected);
  }
}

// Covers text that is not valid JSON as well as valid JSON without a usable "sources" array. The
// key is matched in exact case, so "Sources" does not count.
TEST_F(SavedStateTest, StatesWithoutElementsRestoreNothing) {
  // Two of these texts hold a good pmc element and go wrong only after it, with a stray x or a
  // trailing comma. Nothing may be restored from them, so the whole text must be parsed before any
  // source is changed.
  const std::string states[] = {
      "",
      "{}",
      R"({"sources":[]})",
      R"({"sources":{}})",
      R"({"sources":"pmc"})",
      R"({"Sources":[{"name":"pmc","enabled":1,"panelEnabled":1}]})",
      R"([{"name":"pmc","enabled":1,"panelEnabled":1}])",
      R"({"sources":[{"name":"pmc","enabled":1,"panelEnabled":1}]}x)",
      R"({"sources":[{"name":"pmc","enabled":1,"panelEnabled":1}],})",
      "not json",
      "   ",
  };
  for (const std::string& state : states) {
    SCOPED_TRACE(state);
    EXPECT_FALSE(api->loadApiState(state));
    EXPECT_EQ(api->getApiState(), freshState);
  }
  // Checked once after the loop: the list is not cleared in between, so a notification from any of
  // the states would show here.
  EXPECT_TRUE(notifications().empty());
}

TEST_F(SavedStateTest, RefusedElementMakesTheResultFalseButOthersAreRestored) {
  // A boolean for enabled is refused, although numbers and numeric strings are taken. The valid
  // panelEnabled next to it must not be applied either.
  const std::string refused = R"({"name":"pmc","enabled":true,"panelEnabled":1})";
  const std::string accepted = R"({"name":"pmc2","enabled":1,"panelEnabled":1})";
  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  EXPECT_FALSE(api->loadApiState(R"({"sources":[)" + refused + "," + accepted + "]}"));
  const std::string function = "pmc_cfg_api::TraceSourceConfigApi::loadApiState ";
  // The exact sequence of lines matters here. The refused element gives a debug and an error line
  // and no notification, then the loop goes on to pmc2, which is updated first and announced
  // afterwards.
  EXPECT_EQ(logEntries(capture),
            (std::vector<std::string>{
                "[DEBUG] " + function + "For pmc: Got jsonStr = " + refused,
                "[ERROR] " + function + "Failed to update pmc from JSON string",
                "[DEBUG] " + function + "For pmc2: Got jsonStr = " + accepted,
                "[DEBUG] " + function + "After update: " + accepted,
                "[DEBUG] pmc_cfg_api::TraceSourceConfigApi::sendNotification Sending "
                "Notification: " +
                    updateNotification(accepted),
            }));
  EXPECT_EQ(notifications(), std::vector<std::string>{updateNotification(accepted)});
  EXPECT_EQ(api->getApiState(),
            R"({"sources":[{"name":"pmc","enabled":0,"panelEnabled":0},)" + accepted + "]}");
}

// With a null sink the restore still succeeds and changes the source. The notification text is
// composed and logged, but not delivered.
TEST_F(SavedStateTest, WithoutSinkTheNotificationIsOnlyLogged) {
  setSourceConfigApiFuncPtr(nullptr);
  const std::string element = R"({"name":"pmc","enabled":1,"panelEnabled":0})";
  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  EXPECT_TRUE(api->loadApiState(R"({"sources":[)" + element + "]}"));
  EXPECT_TRUE(notifications().empty());
  EXPECT_EQ(api->getApiState(),
            R"({"sources":[)" + element + R"(,{"name":"pmc2","enabled":0,"panelEnabled":0}]})");
  const std::vector<std::string> entries = logEntries(capture);
  // The state has no element for pmc2, yet a line is logged for it as well.
  EXPECT_TRUE(hasEntry(entries,
                       "[DEBUG] pmc_cfg_api::TraceSourceConfigApi::loadApiState For pmc2: Got "
                       "jsonStr = "));
  EXPECT_TRUE(hasEntry(entries,
                       "[DEBUG] pmc_cfg_api::TraceSourceConfigApi::sendNotification Sending "
                       "Notification: " +
                           updateNotification(element)));
}

// With a million levels, a parser that recursed once per bracket would exhaust the stack, so the
// depth must be limited before that point.
TEST_F(SavedStateTest, DeeplyNestedStatesAreRefusedCleanly) {
  const std::string nested = std::string(1000000, '[') + std::string(1000000, ']');
  // In turn: brackets that are never closed, a well-formed nest as the whole text, the nest as the
  // value of "sources", and the nest in an extra member of an otherwise good element. Extra
  // members are normally allowed, so in the last one only the depth makes the restore fail.
  const std::string states[] = {
      std::string(1000000, '['),
      nested,
      R"({"sources":)" + nested + "}",
      R"({"sources":[{"name":"pmc","enabled":1,"panelEnabled":1,"x":)" + nested + "}]}",
  };
  for (const std::string& state : states) {
    // Only the start of the text goes into the trace, since a whole state can be over two million
    // characters long.
    SCOPED_TRACE(state.substr(0, 40));
    EXPECT_FALSE(api->loadApiState(state));
    EXPECT_EQ(api->getApiState(), freshState);
  }
  EXPECT_TRUE(notifications().empty());
  // The same object must still accept an ordinary state after the refusals.
  EXPECT_TRUE(api->loadApiState(R"({"sources":[{"name":"pmc","enabled":1,"panelEnabled":1}]})"));
  EXPECT_EQ(notifications().size(), 1u);
}
}  // namespace
}  // namespace pmc_api_test
