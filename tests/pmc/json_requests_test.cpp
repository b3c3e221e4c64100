// The PMC source's JSON state and its own request types.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "pmc/trace_source.h"
#include "pmc_fixture.h"
#include "support/host_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {
using pmc_test::registerModeXml;

// A JSON object with "enabled" 1 and "panelEnabled" 1 whose last member nests `depth` levels in
// all, the object itself included.
std::string nestedTo(int depth) {
  // The object counts as the first level, so depth - 1 arrays go inside it: nestedTo(3) ends in
  // "deep":[[]]. The depth must be at least 2: 1 leaves "deep" without a value, and 0 turns the
  // count into a huge size that std::string refuses by throwing.
  return R"({"enabled":1,"panelEnabled":1,"deep":)" + std::string(depth - 1, '[') +
         std::string(depth - 1, ']') + "}";
}

// The name "pmc" is there without any call to initialize. The comparison is of whole strings, so
// member order and the absence of spaces count too.
TEST(PmcJsonTest, ANewSourceShowsItsNameAndTwoZeros) {
  pmc_cfg_api::TraceSource source;
  EXPECT_EQ(source.getJsonString(), R"({"name":"pmc","enabled":0,"panelEnabled":0})");
}

TEST(PmcJsonTest, TheNameIsWrittenAsAJsonString) {
  pmc_test::TempDir dir;
  // The source receives a pointer to host.api, so the host is declared first and is destroyed
  // after it.
  pmc_test::HostFixture host;
  pmc_cfg_api::TraceSource source;
  // Both arguments give the same name, a quote and a backslash included. The XML text has to spell
  // the quote as an entity, because a bare one would end the attribute.
  ASSERT_TRUE(source.initialize("p\"m\\c", dir.write("pmc.xml", registerModeXml("", "p&quot;m\\c")),
                                &host.api));
  // The integers are not reduced to 0 or 1: a negative number and the largest 32-bit int come back
  // unchanged.
  ASSERT_TRUE(source.updateFromJson(R"({"enabled":-7,"panelEnabled":2147483647})"));
  EXPECT_EQ(source.getJsonString(), R"({"name":"p\"m\\c","enabled":-7,"panelEnabled":2147483647})");
}

TEST(PmcJsonTest, TheValueBecomesTheObjectWhateverItHeld) {
  pmc_cfg_api::TraceSource source;
  pmc_cfg_api::JsonDocument document;
  document.SetObject();
  // Starting from a filled array shows that getJsonValue replaces both the type and the contents,
  // where adding members to a non-object would fail.
  pmc_cfg_api::JsonValue value(rapidjson::kArrayType);
  value.PushBack(1, document.GetAllocator());
  source.getJsonValue(value, document);
  // AddMember moves the value into the document and leaves it null, so the output is read from the
  // document.
  document.AddMember("source", value, document.GetAllocator());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  EXPECT_EQ(std::string(buffer.GetString()),
            R"({"source":{"name":"pmc","enabled":0,"panelEnabled":0}})");
}

TEST(PmcJsonTest, UpdatesTakeBothIntegersOrReportFailure) {
  struct Case {
    std::string json;
    // The result of updateFromJson. False does not mean that nothing changed, so each case also
    // states the values left behind.
    bool taken;
    const char* state;  // from enabled 3 and panelEnabled 4
  };
  // "enabled" is stored before "panelEnabled" is looked at, so a bad second member still leaves 1
  // and 4, while a bad first one leaves 3 and 4. Strings are read by their leading number: "
  // 42abc" gives 42 and "abc" gives 0, but an empty or blank string keeps the old value and still
  // succeeds. Of duplicate members the first counts. Text that fails to parse, or nests deeper
  // than 256 levels, changes nothing.
  const Case cases[] = {
      {R"({"enabled":1,"panelEnabled":1})", true, R"("enabled":1,"panelEnabled":1)"},
      {R"({"name":"other","panelEnabled":0,"extra":[1],"enabled":9})", true,
       R"("enabled":9,"panelEnabled":0)"},
      {R"({"enabled":"1","panelEnabled":"0"})", true, R"("enabled":1,"panelEnabled":0)"},
      {R"({"enabled":" 42abc","panelEnabled":"abc"})", true, R"("enabled":42,"panelEnabled":0)"},
      {R"({"enabled":"","panelEnabled":"   "})", true, R"("enabled":3,"panelEnabled":4)"},
      {R"({"enabled":1,"enabled":2,"panelEnabled":1})", true, R"("enabled":1,"panelEnabled":1)"},
      {R"({"enabled":1})", false, R"("enabled":1,"panelEnabled":4)"},
      {R"({"enabled":1,"panelEnabled":true})", false, R"("enabled":1,"panelEnabled":4)"},
      {R"({"enabled":1,"panelEnabled":null})", false, R"("enabled":1,"panelEnabled":4)"},
      {R"({"panelEnabled":1})", false, R"("enabled":3,"panelEnabled":4)"},
      {R"({"enabled":true,"panelEnabled":1})", false, R"("enabled":3,"panelEnabled":4)"},
      {R"({"enabled":1.0,"panelEnabled":1})", false, R"("enabled":3,"panelEnabled":4)"},
      {R"({"enabled":4294967295,"panelEnabled":1})", false, R"("enabled":3,"panelEnabled":4)"},
      {R"({"enabled":{},"panelEnabled":1})", false, R"("enabled":3,"panelEnabled":4)"},
      {R"({"enabled":[1],"panelEnabled":1})", false, R"("enabled":3,"panelEnabled":4)"},
      {R"({"Enabled":1,"PanelEnabled":1})", false, R"("enabled":3,"panelEnabled":4)"},
      {"", false, R"("enabled":3,"panelEnabled":4)"},
      {"[1]", false, R"("enabled":3,"panelEnabled":4)"},
      {"7", false, R"("enabled":3,"panelEnabled":4)"},
      {"{", false, R"("enabled":3,"panelEnabled":4)"},
      {R"({"enabled":1,"panelEnabled":1,})", false, R"("enabled":3,"panelEnabled":4)"},
      {R"({"enabled":1,"panelEnabled":1} {})", false, R"("enabled":3,"panelEnabled":4)"},
      {nestedTo(256), true, R"("enabled":1,"panelEnabled":1)"},
      {nestedTo(257), false, R"("enabled":3,"panelEnabled":4)"},
      {nestedTo(100000), false, R"("enabled":3,"panelEnabled":4)"},
  };
  for (const Case& c : cases) {
    // The cut keeps failure messages readable, as the deepest case is about 200000 characters
    // long.
    SCOPED_TRACE(c.json.substr(0, 80));
    pmc_cfg_api::TraceSource source;
    // Each case gets a new source set to 3 and 4, values that differ from the initial zeros, so a
    // kept value cannot be mistaken for a reset one.
    ASSERT_TRUE(source.updateFromJson(R"({"enabled":3,"panelEnabled":4})"));
    EXPECT_EQ(source.updateFromJson(c.json), c.taken);
    EXPECT_EQ(source.getJsonString(), std::string(R"({"name":"pmc",)") + c.state + "}");
  }
}

TEST(PmcRequestTest, AnswersItsTwoRequestTypesAndNoOther) {
  pmc_test::ScopedLogSwitches switches(true, true);
  pmc_test::LogCapture log;
  pmc_test::TempDir dir;
  pmc_test::HostFixture host;
  pmc_cfg_api::TraceSource source;
  ASSERT_TRUE(source.initialize("pmc", dir.write("pmc.xml", registerModeXml()), &host.api));
  // Drops whatever initialisation logged, so the final check on the log covers the requests alone.
  log.clear();
  struct Case {
    const char* requestType;
    const char* arguments;
    const char* answer;
  };
  // Types match exactly: another letter case or a trailing space is enough to be refused. The
  // arguments do not affect the answer, even when they are not JSON.
  const Case cases[] = {
      {"get-programmed-data", "", "UNSUPPORTED"},
      {"get-programmed-data", R"({"name":"pmc","register":"PMC_CFG"})", "UNSUPPORTED"},
      {"check-configurability", "", "OK"},
      {"check-configurability", "not json", "OK"},
      {"Check-Configurability", "", "[pmc] Request not handled"},
      {"CHECK-CONFIGURABILITY", "", "[pmc] Request not handled"},
      {"Get-Programmed-Data", "", "[pmc] Request not handled"},
      {"get-programmed-data ", "", "[pmc] Request not handled"},
      {"get-data", R"({"name":"pmc"})", "[pmc] Request not handled"},
      {"update", R"({"enabled":1,"panelEnabled":1})", "[pmc] Request not handled"},
      {"", "", "[pmc] Request not handled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestType);
    EXPECT_EQ(source.handleRequest(c.requestType, c.arguments), c.answer);
  }
  // The "update" request carried valid JSON with two ones, yet the state still holds zeros.
  EXPECT_EQ(source.getJsonString(), R"({"name":"pmc","enabled":0,"panelEnabled":0})");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(host.targetConfig.registers().empty());  // the target is not read
}

TEST(PmcRequestTest, CheckConfigurabilityRunsTheCheckAgainstTheTargetAtOnce) {
  pmc_test::TempDir dir;
  pmc_test::HostFixture host;
  pmc_cfg_api::TraceSource source;
  ASSERT_TRUE(source.initialize(
      "other",
      dir.write("pmc.xml", registerModeXml(R"(<config name="check_halt_cap" value="true"/>
<config name="halt_cap_warn_msg_no_cpu" value="no CPU&#10;in the chain"/>)",
                                           "other")),
      &host.api));
  EXPECT_EQ(source.handleRequest("check-configurability", ""), "OK");
  // Set after initialisation and after a first "OK", so the new answer can only come from reading
  // the target again.
  host.targetAccess->cpus = 0;
  EXPECT_EQ(source.handleRequest("check-configurability", ""), "no CPU\nin the chain");
  // The CPU count is still 0 here, so "OK" shows that a disconnected target is not warned about.
  host.targetAccess->connected = false;
  EXPECT_EQ(source.handleRequest("check-configurability", ""), "OK");
  // A mere prefix of a known type is refused, and the answer carries the name given to initialize.
  EXPECT_EQ(source.handleRequest("check", ""), "[other] Request not handled");
}
}  // namespace
