// The JSON request protocol: every answer the API object gives, and hostile request texts.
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
#include "support/source_xml.h"

namespace pmc_api_test {
namespace {
// The rejected request is appended to this text unchanged. Both blanks before the dash and the one
// after it belong to the answer.
const std::string invalidJson = "ERROR: invalid Json  - ";
// The blank at the end is part of the answer.
const std::string notInitialized = "ERROR: pmc_cfg_api not initialized ";

// Two sources: "pmc" with the configurability check off, and "guarded" with it on and its own
// no-CPU warning, on a connected target that shows no CPU.
class RequestProtocolTest : public ApiTest {
 protected:
  // Writes the files and creates the object but does not initialise it. The files are read by
  // initialize, so a test can still replace them first, as
  // ArgumentsWithoutANameFindNoSourceEvenOneCalledNotFound does.
  RequestProtocolTest() {
    writeConfig("top.xml", pmc_test::topLevelXml({{"pmc", "pmc.xml"}, {"guarded", "guarded.xml"}}));
    writeConfig("pmc.xml", registerSourceXml("pmc"));
    writeConfig("guarded.xml",
                registerSourceXml("guarded", R"(  <config name="check_halt_cap" value="true"/>
  <config name="halt_cap_warn_msg_no_cpu" value="No CPU answers on this target"/>
)"));
    // With no CPU the check of "guarded" gives its warning, while "pmc", whose check is off, still
    // answers "OK".
    host.targetAccess->cpus = 0;
    api = makeApi();
  }

  std::unique_ptr<TraceSourceConfigApi> api;
};

// The table follows the order in which a request is examined: valid JSON object, required members,
// recipient, "dbg-print", arguments as a string, arguments as an object, source name, and last the
// request type. The first step that fails decides the answer, so a row with several mistakes shows
// which check comes first.
TEST_F(RequestProtocolTest, AnswersEveryKindOfRequest) {
  ASSERT_TRUE(api->initialize());
  // Records notifications so that the end of the test can show that the successful updates sent
  // none.
  setSourceConfigApiFuncPtr(&pmc_test::recordNotification);

  struct Case {
    std::string request;
    std::string answer;
  };
  // The rows run in order on one object: the "update" rows change what later rows read.
  const Case cases[] = {
      // Not a usable request.
      {"", invalidJson},
      {"   ", invalidJson + "   "},
      {"\t\n", invalidJson + "\t\n"},
      {R"({"recipient":"pmc_cfg_api"}{"requestType":"get-data"})",
       invalidJson + R"({"recipient":"pmc_cfg_api"}{"requestType":"get-data"})"},
      {R"({"recipient":"pmc_cfg_api",})", invalidJson + R"({"recipient":"pmc_cfg_api",})"},
      {R"(["pmc_cfg_api","get-data","{}"])", invalidJson + R"(["pmc_cfg_api","get-data","{}"])"},
      {"42", invalidJson + "42"},
      {R"("get-data")", invalidJson + R"("get-data")"},
      {"null", invalidJson + "null"},
      {R"({"requestType":"get-data","requestArguments":"{\"name\":\"pmc\"}"})",
       invalidJson + R"({"requestType":"get-data","requestArguments":"{\"name\":\"pmc\"}"})"},
      {R"({"recipient":"pmc_cfg_api","requestArguments":"{\"name\":\"pmc\"}"})",
       invalidJson + R"({"recipient":"pmc_cfg_api","requestArguments":"{\"name\":\"pmc\"}"})"},
      {R"({"recipient":"pmc_cfg_api","requestType":"get-data"})",
       invalidJson + R"({"recipient":"pmc_cfg_api","requestType":"get-data"})"},
      // A recipient or request type that is not a string counts as missing.
      {R"({"recipient":7,"requestType":"get-data","requestArguments":"{}"})",
       invalidJson + R"({"recipient":7,"requestType":"get-data","requestArguments":"{}"})"},
      {R"({"recipient":null,"requestType":"dbg-print","requestArguments":""})",
       invalidJson + R"({"recipient":null,"requestType":"dbg-print","requestArguments":""})"},
      {R"({"recipient":"pmc_cfg_api","requestType":["get-data"],"requestArguments":"{}"})",
       invalidJson +
           R"({"recipient":"pmc_cfg_api","requestType":["get-data"],"requestArguments":"{}"})"},
      {R"({"recipient":"pmc_cfg_api","requestType":{},"requestArguments":"{}"})",
       invalidJson + R"({"recipient":"pmc_cfg_api","requestType":{},"requestArguments":"{}"})"},
      // The recipient is checked, letter case counting, before the request type.
      {R"({"recipient":"PMC_CFG_API","requestType":"dbg-print","requestArguments":""})",
       "Request: dbg-print, Response: ERROR: invalid input \n\tDescription: incorrect recipient"},
      {R"({"recipient":"pmc","requestType":"get-data","requestArguments":"{\"name\":\"pmc\"}"})",
       "Request: get-data, Response: ERROR: invalid input \n\tDescription: incorrect recipient"},
      {R"({"recipient":"","requestType":"","requestArguments":5})",
       "Request: , Response: ERROR: invalid input \n\tDescription: incorrect recipient"},
      // "dbg-print" needs "requestArguments" but not its type or content.
      {request("dbg-print", ""), "OK"},
      {request("dbg-print", "not json at all"), "OK"},
      {R"({"recipient":"pmc_cfg_api","requestType":"dbg-print","requestArguments":5})", "OK"},
      {R"({"recipient":"pmc_cfg_api","requestType":"dbg-print","requestArguments":{"a":[1]}})",
       "OK"},
      {R"({"recipient":"pmc_cfg_api","requestType":"dbg-print"})",
       invalidJson + R"({"recipient":"pmc_cfg_api","requestType":"dbg-print"})"},
      // The arguments must be a string holding a JSON object.
      {R"({"recipient":"pmc_cfg_api","requestType":"get-data","requestArguments":{"name":"pmc"}})",
       "Request: get-data, Response: ERROR: invalid Json \n\tDescription: requestArguments is not "
       "a string"},
      {R"({"recipient":"pmc_cfg_api","requestType":"update","requestArguments":1})",
       "Request: update, Response: ERROR: invalid Json \n\tDescription: requestArguments is not a "
       "string"},
      {request("get-data", ""),
       "Request: get-data, Response: ERROR: invalid Json \n\tDescription: requestArguments is not "
       "an object - "},
      {request("get-data", R"(["pmc"])"),
       "Request: get-data, Response: ERROR: invalid Json \n\tDescription: requestArguments is not "
       "an object - [\"pmc\"]"},
      {request("check-configurability", "{name:pmc}"),
       "Request: check-configurability, Response: ERROR: invalid Json \n\tDescription: "
       "requestArguments is not an object - {name:pmc}"},
      // The arguments must name a known source by a string "name".
      {request("get-data", "{}"), "[not found] Request: get-data, Response: ERROR: IP not found "},
      {request("update", R"({"name":5,"enabled":1,"panelEnabled":1})"),
       "[not found] Request: update, Response: ERROR: IP not found "},
      {request("get-data", R"({"name":"nosuch"})"),
       "[nosuch] Request: get-data, Response: ERROR: IP not found "},
      {request("get-data", R"({"name":"PMC"})"),
       "[PMC] Request: get-data, Response: ERROR: IP not found "},
      {request("get-data", R"({"name":""})"), "Request: get-data, Response: ERROR: IP not found "},
      // "get-data" and "update".
      {request("get-data", R"({"name":"pmc"})"), R"({"name":"pmc","enabled":0,"panelEnabled":0})"},
      {request("update", R"({"name":"pmc","enabled":1,"panelEnabled":1})"), "OK"},
      {request("get-data", R"({"name":"pmc"})"), R"({"name":"pmc","enabled":1,"panelEnabled":1})"},
      {request("update", R"({"name":"guarded","enabled":"7","panelEnabled":"1"})"), "OK"},
      {request("get-data", R"({"name":"guarded"})"),
       R"({"name":"guarded","enabled":7,"panelEnabled":1})"},
      {request("update", R"({"name":"pmc","enabled":true,"panelEnabled":0})"),
       "[pmc] Request: update, Response: ERROR: call failed \n\tDescription: failed to update "
       "from Json"},
      {request("update", R"({"name":"pmc"})"),
       "[pmc] Request: update, Response: ERROR: call failed \n\tDescription: failed to update "
       "from Json"},
      {request("get-data", R"({"name":"pmc"})"), R"({"name":"pmc","enabled":1,"panelEnabled":1})"},
      // Every other request type goes to the source, letter case counting.
      {request("check-configurability", R"({"name":"pmc"})"), "OK"},
      {request("check-configurability", R"({"name":"guarded"})"), "No CPU answers on this target"},
      {request("get-programmed-data", R"({"name":"pmc","register":"PMC_CFG"})"), "UNSUPPORTED"},
      {request("GET-DATA", R"({"name":"pmc"})"), "[pmc] Request not handled"},
      {request("Update", R"({"name":"pmc","enabled":0,"panelEnabled":0})"),
       "[pmc] Request not handled"},
      {request("Dbg-Print", R"({"name":"guarded"})"), "[guarded] Request not handled"},
      {request("", R"({"name":"pmc"})"),
       "[pmc] Request: , Response: UNSUPPORTED\n\tDescription: request not supported"},
      // Member order, other members, white space, repeated members, escaped zero characters.
      {R"( {"requestArguments":"{\"name\":\"pmc\"}","extra":[1],"requestType":"get-data",)"
       R"("recipient":"pmc_cfg_api"} )",
       R"({"name":"pmc","enabled":1,"panelEnabled":1})"},
      {R"({"recipient":"pmc_cfg_api","requestType":"get-data","requestType":"update",)"
       R"("requestArguments":"{\"name\":\"pmc\",\"enabled\":0,\"panelEnabled\":0}"})",
       R"({"name":"pmc","enabled":1,"panelEnabled":1})"},
      {R"({"recipient":"pmc_cfg_api\u0000tail","requestType":"get-data\u0000x",)"
       R"("requestArguments":"{\"name\":\"pmc\\u0000x\"}"})",
       R"({"name":"pmc","enabled":1,"panelEnabled":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Goes to the object directly and not through the entry point, so the answer is the return
    // value itself.
    EXPECT_EQ(api->getApiResponse(c.request), c.answer);
  }
  // Updating through a request is not announced.
  EXPECT_TRUE(pmc_test::notifications().empty());
}

// "[not found]" in an answer is only a placeholder for a missing name. A source that really has
// this name must not be picked up when the arguments give none.
TEST_F(RequestProtocolTest, ArgumentsWithoutANameFindNoSourceEvenOneCalledNotFound) {
  // Replaces the fixture's top-level file; this takes effect because the object has not been
  // initialised yet.
  writeConfig("top.xml", R"(<trace_sources>
  <trace_source instanceName="not found" configPath="odd.xml"/>
</trace_sources>)");
  writeConfig("odd.xml", registerSourceXml("not found"));
  ASSERT_TRUE(api->initialize());
  // First shows that the source exists and can be reached by its name; otherwise the refusals
  // below would prove nothing.
  EXPECT_EQ(api->getApiResponse(request("get-data", R"({"name":"not found"})")),
            R"({"name":"not found","enabled":0,"panelEnabled":0})");
  // No name, a name that is not a string, and a member that differs in letter case all count as
  // missing, even though the last one holds the right text.
  for (const char* arguments : {"{}", R"({"name":null})", R"({"Name":"not found"})"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(api->getApiResponse(request("get-data", arguments)),
              "[not found] Request: get-data, Response: ERROR: IP not found ");
  }
}

TEST_F(RequestProtocolTest, NotInitialisedAnswersEveryRequestTheSameAndLogsNothing) {
  const std::string requests[] = {
      "",
      "not json",
      request("dbg-print", ""),
      request("get-data", R"({"name":"pmc"})"),
  };
  // Both switches are on, so the empty log means that the object writes nothing in this state and
  // not that lines were held back.
  const ScopedLogSwitches both(true, true);
  const LogCapture capture;
  for (const std::string& text : requests) {
    SCOPED_TRACE(text);
    // Calling the object directly matters here: the entry point would add a line of its own to the
    // capture.
    EXPECT_EQ(api->getApiResponse(text), notInitialized);
  }
  EXPECT_TRUE(capture.lines().empty());

  // Not after a failed initialisation either, even with the sources it kept.
  ASSERT_TRUE(api->initialize());
  // Breaks the file of the second source after a successful initialisation, so the next attempt
  // fails.
  writeConfig("guarded.xml", "<broken");
  // The failed second attempt takes the object out of its initialised state; the earlier success
  // no longer counts.
  EXPECT_FALSE(api->initialize());
  for (const std::string& text : requests) {
    SCOPED_TRACE(text);
    EXPECT_EQ(api->getApiResponse(text), notInitialized);
  }
}

TEST_F(RequestProtocolTest, TracesRequestsAndAnswersAsDebugLines) {
  ASSERT_TRUE(api->initialize());
  // Switched on after initialisation, so that the lines compared below come from the three
  // requests alone.
  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  const std::string getData = request("get-data", R"({"name":"pmc"})");
  const std::string unknown = request("get-data", R"({"name":"x"})");
  EXPECT_EQ(api->getApiResponse(getData), R"({"name":"pmc","enabled":0,"panelEnabled":0})");
  EXPECT_EQ(api->getApiResponse(unknown), "[x] Request: get-data, Response: ERROR: IP not found ");
  // Text that is valid JSON but not an object is refused without a line for its answer; only its
  // arrival is logged.
  EXPECT_EQ(api->getApiResponse("[]"), invalidJson + "[]");

  // The method's name appears twice because the line starts with the function that writes it and
  // the body then repeats it.
  const std::string received =
      "[DEBUG] pmc_cfg_api::TraceSourceConfigApi::getApiResponse "
      "TraceSourceConfigApi::getApiResponse - got request = ";
  // Three requests give five lines: arrival and answer for the first two, arrival only for the
  // last. A normal answer is logged by formatResponse and a refusal by formatError, while the
  // returned text carries no trace of which one wrote it.
  EXPECT_EQ(
      logEntries(capture),
      (std::vector<std::string>{
          received + getData,
          R"([DEBUG] formatResponse [pmc] Request: get-data, Response: {"name":"pmc","enabled":0,"panelEnabled":0})",
          received + unknown,
          "[DEBUG] formatError [x] Request: get-data, Response: ERROR: IP not found ",
          received + "[]",
      }));
}

TEST_F(RequestProtocolTest, DeeplyNestedTextsAreRefusedAndTheApiStillAnswers) {
  ASSERT_TRUE(api->initialize());
  // One million levels: a parser that calls itself once per level would run out of stack here, so
  // such texts have to be refused before that depth is reached.
  const std::string open(1000000, '[');
  const std::string nested = open + std::string(1000000, ']');
  const std::string notObject =
      "Request: update, Response: ERROR: invalid Json \n\tDescription: requestArguments is not an "
      "object - ";
  // Apart from the nesting in "x" this is a valid update. If it were accepted, the later get-data
  // would show 1 and 1 instead of 0 and 0.
  const std::string nestedArguments =
      R"({"name":"pmc","enabled":1,"panelEnabled":1,"x":)" + nested + "}";
  // The request is complete and correct except for an extra member. Extra members are otherwise
  // ignored, so only the depth of this one can cause the refusal.
  const std::string nestedMember =
      R"({"recipient":"pmc_cfg_api","requestType":"get-data","requestArguments":"{\"name\":\"pmc\"}","x":)" +
      nested + "}";

  struct Case {
    const char* name;
    std::string request;
    std::string answer;
  };
  // A request nested too deeply gets the same answer as malformed JSON, and arguments nested too
  // deeply the same as arguments that are no object; both repeat the full text.
  const Case cases[] = {
      {"unclosed request", open, invalidJson + open},
      {"closed request", nested, invalidJson + nested},
      {"nested member of the request", nestedMember, invalidJson + nestedMember},
      {"unclosed arguments", request("update", open), notObject + open},
      {"nested member of the arguments", request("update", nestedArguments),
       notObject + nestedArguments},
  };
  for (const Case& c : cases) {
    // Uses the short name of the row, since the request itself can be two million characters long.
    SCOPED_TRACE(c.name);
    const std::string answer = api->getApiResponse(c.request);
    // Compares with == inside EXPECT_TRUE, because EXPECT_EQ would print both texts in full on a
    // failure. The message shows the first 200 characters only.
    EXPECT_TRUE(answer == c.answer) << answer.substr(0, 200);
    // Asked after every refusal: the object still answers, and the values are still 0, so no
    // refused update was applied in part.
    EXPECT_EQ(api->getApiResponse(request("get-data", R"({"name":"pmc"})")),
              R"({"name":"pmc","enabled":0,"panelEnabled":0})");
  }

  // A few levels of nesting are ordinary JSON.
  const std::string someLevels = std::string(50, '[') + std::string(50, ']');
  // Fifty levels in an otherwise ignored member are accepted, which keeps the depth limit from
  // being set so low that it rejects ordinary requests.
  EXPECT_EQ(api->getApiResponse(request(
                "update", R"({"name":"pmc","enabled":1,"panelEnabled":1,"x":)" + someLevels + "}")),
            "OK");
}
}  // namespace
}  // namespace pmc_api_test
