// The base's answer to requests, its JSON helpers and its route into the host's system log.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <climits>
#include <string>
#include <vector>

#include "base_source.h"
#include "host/router_msg.h"
#include "host/target_config.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace {
using pmc_test::BaseSource;

TEST(SourceRequestsTest, AnUnhandledRequestIsAnsweredWithItsType) {
  pmc_test::ScopedLogSwitches switches(true, true);
  pmc_test::LogCapture log;
  BaseSource source;
  EXPECT_EQ(source.handleRequest("", ""), "[pmc] Request  not handled");
  EXPECT_EQ(source.handleRequest("get-data", R"({"name":"pmc"})"),
            "[pmc] Request get-data not handled");
  EXPECT_EQ(BaseSource("other").handleRequest("check-configurability", "not json"),
            "[other] Request check-configurability not handled");
  EXPECT_TRUE(log.lines().empty());
}

TEST(SourceRequestsTest, TheBaseLeavesAJsonValueAsItWasGiven) {
  BaseSource source;
  pmc_cfg_api::JsonDocument document;
  pmc_cfg_api::JsonValue value(5);
  source.getJsonValue(value, document);
  ASSERT_TRUE(value.IsInt());
  EXPECT_EQ(value.GetInt(), 5);
}

TEST(SourceRequestsTest, IntegersAreReadFromIntegralNumbersAndFromStrings) {
  struct Case {
    const char* json;
    bool read;
    int result;  // 13 where the integer must stay as it was
  };
  const Case cases[] = {
      {"7", true, 7},
      {"-2147483648", true, INT_MIN},
      {"2147483647", true, INT_MAX},
      {"7.0", false, 13},
      {"7e0", false, 13},
      {"true", false, 13},
      {"4294967295", false, 13},
      {"2147483648", false, 13},
      {"null", false, 13},
      {R"({"value":7})", false, 13},
      {"[7]", false, 13},
      {R"(" 42abc")", true, 42},
      {R"(" \t\n12")", true, 12},
      {R"("+5")", true, 5},
      {R"("0x10")", true, 0},
      {R"("abc")", true, 0},
      {R"("")", true, 13},
      {R"("   ")", true, 13},
      {R"("99999999999")", true, INT_MAX},
      {R"("-99999999999")", true, INT_MIN},
      {R"("4\u00005")", true, 4},  // the text ends at its first zero character
      {R"("\u00005")", true, 13},
  };
  BaseSource source;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    pmc_cfg_api::JsonDocument document;
    ASSERT_FALSE(document.Parse(c.json).HasParseError());
    int result = 13;
    EXPECT_EQ(source.getJsonInteger(document, result), c.read);
    EXPECT_EQ(result, c.result);
  }
}

std::vector<std::string>& firstReceiver() {
  static std::vector<std::string> messages;
  return messages;
}
std::vector<std::string>& secondReceiver() {
  static std::vector<std::string> messages;
  return messages;
}
void receiveFirst(std::string message) { firstReceiver().push_back(std::move(message)); }
void receiveSecond(std::string message) { secondReceiver().push_back(std::move(message)); }

// The host's router in place for one test, removed again at its end.
class ScopedHostRouter {
 public:
  explicit ScopedHostRouter(qel::RouterMsg::Receiver receiver) {
    qel::TargetConfig::_router_msg.set_fptr(receiver);
  }
  ~ScopedHostRouter() { qel::TargetConfig::_router_msg.set_fptr(nullptr); }
  ScopedHostRouter(const ScopedHostRouter&) = delete;
  ScopedHostRouter& operator=(const ScopedHostRouter&) = delete;
};

// The log tag is shared by the whole process and fixed at the first report that gives it a text,
// so every report of this executable is made in this one test, in a known order.
TEST(SourceRequestsTest, ReportsGoToTheHostsRouterUnderTheTagOfTheFirstNamedReporter) {
  firstReceiver().clear();
  secondReceiver().clear();
  pmc_test::ScopedLogSwitches switches(false, false);  // the system log is not gated
  ScopedHostRouter router(&receiveFirst);

  BaseSource unnamed("");
  unnamed.reportLogMessage("from nowhere", qel::SystemLogger::Info);
  BaseSource pmc("pmc");
  pmc.reportLogMessage("line 1\nline \"2\" [x]", qel::SystemLogger::Warning);
  BaseSource other("other_Source");
  other.reportLogMessage("same", qel::SystemLogger::Error);
  other.reportLogMessage("same", qel::SystemLogger::Error);
  EXPECT_EQ(firstReceiver(), (std::vector<std::string>{
                                 R"({"source":"","level":1,"message":"from nowhere"})",
                                 R"({"source":"PMC","level":2,"message":"line 1\nline \"2\" [x]"})",
                                 R"({"source":"PMC","level":3,"message":"same"})",
                                 R"({"source":"PMC","level":3,"message":"same"})",
                             }));

  // A source keeps the route it took at its first report; a new source takes the host's current
  // one.
  qel::TargetConfig::_router_msg.set_fptr(&receiveSecond);
  pmc.reportLogMessage("still first", qel::SystemLogger::Debug);
  BaseSource later("later");
  later.reportLogMessage("second", qel::SystemLogger::Debug);
  EXPECT_EQ(firstReceiver().back(), R"({"source":"PMC","level":0,"message":"still first"})");
  EXPECT_EQ(secondReceiver(),
            std::vector<std::string>{R"({"source":"PMC","level":0,"message":"second"})"});
}
}  // namespace
