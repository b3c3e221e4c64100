// The configurations the PMC source gives the host's sequencer, and the configurability check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/reg_set.h"
#include "host/target_access.h"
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
using pmc_test::registerModeXml;
using pmc_test::settingElement;
using pmc_test::taskDescriptions;

// Takes a PMC source through initialize, updateFromJson and getConfig, and compares the
// description and tasks of the configuration that comes back. The kind passed to getConfig and the
// two values of the JSON update decide between no tasks, a disabling and an enabling
// configuration. Register tasks are also applied to the fixture's target, so that the values left
// there can be compared. The update has to come before getConfig, because a panel that is off ends
// the matter before the target is asked anything. The later tests repeat this for a source that
// works through a script.
const char* const checkFailed = "PMC configurability check failed - no configuration";
const char* const noConverter = "PythonConverter not found - unable to do PMC config via script";

// `enabled` goes in as a plain number, not as a flag, which lets tests send values such as 5 or
// -1.
std::string update(int enabled, int panelEnabled) {
  return "{\"enabled\":" + std::to_string(enabled) +
         ",\"panelEnabled\":" + std::to_string(panelEnabled) + "}";
}

std::uint32_t onTarget(const qel::TargetConfig& target, const std::string& name) {
  const auto found = target.registers().find(name);
  // The fallback marks a register that nothing has written, so a test can tell that apart from a
  // register written with 0.
  return found != target.registers().end() ? found->second : 0xDEADBEEFu;
}

// Applies every task of the configuration to the host's target, as the sequencer would.
void apply(qel::TargetConfig& target, const qel::Configuration& configuration) {
  // Tasks go in the order the configuration holds them. A failing one is reported with the
  // target's message, and the rest are still applied.
  for (qel::CfgTask* task : configuration.cfg_tasks()) {
    std::string message;
    EXPECT_TRUE(target.configure(task, &message)) << message;
  }
}

// A target that counts how often it is asked anything.
class CountingTargetAccess : public qel::ITargetAccess {
 public:
  // Connected but with no CPUs: a configurability check that gets as far as asking this target has
  // to fail.
  bool isConnected() override {
    ++queries;
    return true;
  }
  std::uint64_t getNumCpus() override {
    ++queries;
    return 0;
  }
  int queries = 0;
};

class PmcConfigTest : public testing::Test {
 protected:
  // Each call writes the same file name in the test's directory and initialises the one shared
  // `source` from it.
  bool init(const std::string& xml) {
    return source.initialize("pmc", dir.write("pmc.xml", xml), &host.api);
  }

  pmc_test::TempDir dir;
  pmc_test::ScopedLogSwitches switches{false, true};
  pmc_test::LogCapture log;
  pmc_test::HostFixture host;
  // Declared after `host`, so it is destroyed first: the source was given the address of
  // `host.api`.
  pmc_cfg_api::TraceSource source;
};

TEST_F(PmcConfigTest, ADisabledPanelGivesNoConfigurationAndLeavesTheTargetAlone) {
  // The test keeps its own pointer to the counter, because it reads the count after the host has
  // been given the object.
  auto counting = std::make_shared<CountingTargetAccess>();
  host.api.setTargetAccess(counting);
  ASSERT_TRUE(init(registerModeXml(settingElement("check_halt_cap", "true"))));
  // The trace is enabled and the panel is not, and the panel decides.
  ASSERT_TRUE(source.updateFromJson(update(1, 0)));
  // Drops the lines of initialisation, so that the empty log below speaks of getConfig alone.
  log.clear();
  // Kinds that mean nothing elsewhere, -1 and 3, get the same answer as 0, 1 and 2: the panel is
  // looked at before the kind.
  for (const int kind : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(kind);
    const qel::Configuration configuration = source.getConfig(kind);
    EXPECT_EQ(configuration.description(), "PMC is disabled - no configuration");
    EXPECT_EQ(configuration.getNumCfgTasks(), 0u);
  }
  EXPECT_EQ(counting->queries, 0);
  EXPECT_TRUE(log.lines().empty());

  // Same source and same target, with only the panel switched on. The check now runs and finds no
  // CPUs, which shows that the zero count above came from the panel and not from a target that is
  // out of reach.
  ASSERT_TRUE(source.updateFromJson(update(1, 1)));
  EXPECT_EQ(source.getConfig(2).description(), checkFailed);  // now the target is asked
  EXPECT_GT(counting->queries, 0);
}

TEST_F(PmcConfigTest, TheCheckRefusesAConnectedTargetWithoutCpusOrHaltCapability) {
  struct Case {
    const char* target;
    // When false, `connected` and `cpus` have no effect, since the host then has no target access
    // to ask.
    bool hasAccess;
    bool connected;
    std::uint64_t cpus;
    bool hasService;
    bool haltCapable;
    bool checkHaltCap;
    const char* warning;  // null: the check passes
  };
  // Short texts take the place of the default warnings, so the answer tells which of the two
  // conditions failed.
  const char* const noCpu = "no cpu";
  const char* const notHaltCapable = "not halt-capable";
  // The CPU count comes first: "neither" fails both conditions and gets the CPU text. A
  // disconnected target passes whatever else it lacks. Without target access the CPU question is
  // skipped but halt capability still counts, and a missing target configuration service is taken
  // as not halt-capable. With the check switched off, all of these pass.
  const Case cases[] = {
      {"halt-capable", true, true, 2, true, true, true, nullptr},
      {"no CPU", true, true, 0, true, true, true, noCpu},
      {"not halt-capable", true, true, 1, true, false, true, notHaltCapable},
      {"neither", true, true, 0, true, false, true, noCpu},
      {"disconnected", true, false, 0, true, false, true, nullptr},
      {"no target access, halt-capable", false, false, 0, true, true, true, nullptr},
      {"no target access, not halt-capable", false, false, 0, true, false, true, notHaltCapable},
      {"no target configuration service", true, true, 1, false, true, true, notHaltCapable},
      {"no access and no service", false, false, 0, false, true, true, notHaltCapable},
      {"no CPU, unchecked", true, true, 0, true, true, false, nullptr},
      {"not halt-capable, unchecked", true, true, 1, true, false, false, nullptr},
      {"no service, unchecked", true, true, 1, false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A host for each case, since the lines below take services away from it.
    pmc_test::HostFixture target;
    target.targetAccess->connected = c.connected;
    target.targetAccess->cpus = c.cpus;
    target.targetConfig.setHaltCapable(c.haltCapable);
    // Done after the values are set, because those are reached through the fixture's own members.
    if (!c.hasAccess) target.api.setTargetAccess(nullptr);
    if (!c.hasService) target.api.targetConfig = nullptr;
    pmc_cfg_api::TraceSource checked;
    ASSERT_TRUE(checked.initialize(
        "pmc",
        dir.write("pmc.xml", registerModeXml(settingElement("check_halt_cap",
                                                            c.checkHaltCap ? "true" : "false") +
                                             settingElement("halt_cap_warn_msg", notHaltCapable) +
                                             settingElement("halt_cap_warn_msg_no_cpu", noCpu))),
        &target.api));
    // The panel must be on; otherwise getConfig would answer that PMC is disabled and the check
    // would not show.
    ASSERT_TRUE(checked.updateFromJson(update(1, 1)));

    // The request gives the warning itself, while getConfig below gives a fixed description for
    // either warning.
    EXPECT_EQ(checked.handleRequest("check-configurability", ""),
              c.warning != nullptr ? c.warning : "OK");
    for (const int kind : {0, 1, 2}) {
      SCOPED_TRACE(kind);
      const qel::Configuration configuration = checked.getConfig(kind);
      if (c.warning != nullptr) {
        // A failed check also covers kind 0, which otherwise has an empty description.
        EXPECT_EQ(configuration.description(), checkFailed);
        EXPECT_EQ(configuration.getNumCfgTasks(), 0u);
      } else {
        // Two tasks for kinds 1 and 2, one for each register set of the file; kind 0 has none even
        // when the check passes.
        EXPECT_EQ(configuration.getNumCfgTasks(), kind == 0 ? 0u : 2u);
      }
    }
  }
}

// Kind 1 disables whatever the enable value is, kind 2 follows that value, and other kinds give an
// empty configuration. The description depends on the value being zero or not, while the register
// gets only the bits that fit its field, so the two can differ.
TEST_F(PmcConfigTest, TheKindAndTheEnableValueDecideWhatIsWritten) {
  struct Case {
    int kind;
    int enabled;
    const char* description;
    std::vector<std::string> tasks;
    std::uint32_t cfg;    // "PMC_CFG" on the target afterwards, 0xDEADBEEF: never written
    std::uint32_t strap;  // "PMC_SOFT_STRAP", which the target holds as 0xF0 before
  };
  // PMC_CFG starts from 0x5 and its field is bit 20, so enabling gives 0x00100000 + 0x5 =
  // 0x00100005. The strap field is bit 1 of a register holding 0xF0, which makes 0xF2. Of the
  // values, 5 is binary 101 and -1 has all bits set, so both write a 1; 2 is binary 10, so it
  // writes a 0 and leaves 0x5 and 0xF0 although the description says ENABLE.
  const Case cases[] = {
      {0, 1, "", {}, 0xDEADBEEF, 0xF0},
      {3, 1, "", {}, 0xDEADBEEF, 0xF0},
      {-1, 1, "", {}, 0xDEADBEEF, 0xF0},
      {1,
       1,
       "PMC configuration (DISABLE)",
       {"PMC_CFGx.EN_DBG_MSG = 0", "SOFT_STRAP_x.STH_DBG_MSG_EN = 0"},
       0x5,
       0xF0},
      {2,
       0,
       "PMC configuration (DISABLE)",
       {"PMC_CFGx.EN_DBG_MSG = 0", "SOFT_STRAP_x.STH_DBG_MSG_EN = 0"},
       0x5,
       0xF0},
      {2,
       1,
       "PMC configuration (ENABLE)",
       {"PMC_CFGx.EN_DBG_MSG = 1", "SOFT_STRAP_x.STH_DBG_MSG_EN = 1"},
       0x00100005,
       0xF2},
      // The one-bit fields keep the lowest bit of the value.
      {2,
       5,
       "PMC configuration (ENABLE)",
       {"PMC_CFGx.EN_DBG_MSG = 5", "SOFT_STRAP_x.STH_DBG_MSG_EN = 5"},
       0x00100005,
       0xF2},
      {2,
       2,
       "PMC configuration (ENABLE)",
       {"PMC_CFGx.EN_DBG_MSG = 2", "SOFT_STRAP_x.STH_DBG_MSG_EN = 2"},
       0x5,
       0xF0},
      {2,
       -1,
       "PMC configuration (ENABLE)",
       {"PMC_CFGx.EN_DBG_MSG = -1", "SOFT_STRAP_x.STH_DBG_MSG_EN = -1"},
       0x00100005,
       0xF2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + ", enabled " + std::to_string(c.enabled));
    pmc_test::HostFixture target;
    // A value with other bits set shows that the strap write changes only its own bit. PMC_CFG
    // gets no value beforehand, so the marker of onTarget shows whether it was written.
    target.targetConfig.setRegister("PMC_SOFT_STRAP", 0xF0);
    pmc_cfg_api::TraceSource configured;
    ASSERT_TRUE(configured.initialize("pmc", dir.write("pmc.xml", registerModeXml()), &target.api));
    ASSERT_TRUE(configured.updateFromJson(update(c.enabled, 1)));
    const qel::Configuration configuration = configured.getConfig(c.kind);
    EXPECT_EQ(configuration.description(), c.description);
    EXPECT_EQ(taskDescriptions(configuration), c.tasks);
    // For the kinds without tasks this does nothing, and both registers must read as they did
    // before.
    apply(target.targetConfig, configuration);
    EXPECT_EQ(onTarget(target.targetConfig, "PMC_CFG"), c.cfg);
    EXPECT_EQ(onTarget(target.targetConfig, "PMC_SOFT_STRAP"), c.strap);
  }
}

TEST_F(PmcConfigTest, EachTaskIsItsSetWithTheOneWriteOfTheLastCall) {
  ASSERT_TRUE(init(registerModeXml()));
  ASSERT_TRUE(source.updateFromJson(update(1, 1)));
  // An enabling configuration is asked for first and thrown away. If the sets kept its commands,
  // the tasks below would show two writes each, or the value 1 in the fields.
  source.getConfig(2);
  const qel::Configuration configuration = source.getConfig(1);
  ASSERT_EQ(configuration.getNumCfgTasks(), 2u);
  // PMC_CFG is written whole, with its 0x5 and the field cleared. The strap register is written
  // under the mask 0x2, which leaves its other bits to the target.
  EXPECT_EQ(configuration.cfg_tasks()[0]->to_str(),
            "RegSet PMC_MMIO (1 command(s))\n  write PMC_CFG @0x18 = 0x00000005");
  EXPECT_EQ(configuration.cfg_tasks()[1]->to_str(),
            "RegSet PMC_STRAPS (1 command(s))\n"
            "  write PMC_SOFT_STRAP @0x40 = 0x00000000 (mask 0x00000002)");
}

TEST_F(PmcConfigTest, OnlyTheRegistersPresentAreWritten) {
  struct Case {
    const char* sets;
    std::vector<std::string> tasks;
    const char* description;
  };
  // A missing register takes away its own task and its part of the work, nothing else. With
  // neither register there is no task, and the description is empty rather than ENABLE.
  const Case cases[] = {
      {R"(<register_set name="PMC_STRAPS">
    <register name="PMC_SOFT_STRAP" offset="0x40"><field name="STH_DBG_MSG_EN" lsb="1"/></register>
  </register_set>)",
       {"SOFT_STRAP_x.STH_DBG_MSG_EN = 1"},
       "PMC configuration (ENABLE)"},
      {R"(<register_set name="PMC_MMIO">
    <register name="PMC_CFG" offset="0x18"><field name="EN_DBG_MSG" lsb="20"/></register>
  </register_set>)",
       {"PMC_CFGx.EN_DBG_MSG = 1"},
       "PMC configuration (ENABLE)"},
      {R"(<register_set name="OTHER"><register name="PMC_CTL" offset="0x20"/></register_set>)",
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sets);
    pmc_cfg_api::TraceSource partial;
    // A file whose sets hold neither of the two registers still initialises.
    ASSERT_TRUE(partial.initialize("pmc", dir.write("pmc.xml", pmc_test::sourceXml("pmc", c.sets)),
                                   &host.api));
    ASSERT_TRUE(partial.updateFromJson(update(1, 1)));
    const qel::Configuration configuration = partial.getConfig(2);
    EXPECT_EQ(taskDescriptions(configuration), c.tasks);
    EXPECT_EQ(configuration.description(), c.description);
  }
}

TEST_F(PmcConfigTest, BothRegistersInOneSetAreOneTaskWithBothWrites) {
  // The strap register stands first in the file, yet the expected description and writes start
  // with PMC_CFG. One set makes one task, so the two field texts are joined with "; ".
  ASSERT_TRUE(init(R"(<trace_source name="pmc">
  <register_set name="PMC_MMIO">
    <register name="PMC_SOFT_STRAP" offset="0x40"><field name="STH_DBG_MSG_EN" lsb="1"/></register>
    <register name="PMC_CFG" offset="0x18"><field name="EN_DBG_MSG" lsb="20"/></register>
  </register_set>
</trace_source>)"));
  // Enabling comes first so that the second round has something to undo: PMC_CFG goes from
  // 0x00100000 to 0 and the strap register from 0x2 to 0.
  for (const int enabled : {1, 0}) {
    SCOPED_TRACE(enabled);
    ASSERT_TRUE(source.updateFromJson(update(enabled, 1)));
    const qel::Configuration configuration = source.getConfig(2);
    const std::string value = std::to_string(enabled);
    EXPECT_EQ(taskDescriptions(configuration),
              std::vector<std::string>{"PMC_CFGx.EN_DBG_MSG = " + value +
                                       "; SOFT_STRAP_x.STH_DBG_MSG_EN = " + value});
    ASSERT_EQ(configuration.getNumCfgTasks(), 1u);
    // Neither write has a mask here, in contrast to the strap register of registerModeXml, so each
    // value replaces the whole register.
    EXPECT_EQ(configuration.cfg_tasks()[0]->to_str(),
              enabled != 0 ? "RegSet PMC_MMIO (2 command(s))\n"
                             "  write PMC_CFG @0x18 = 0x00100000\n"
                             "  write PMC_SOFT_STRAP @0x40 = 0x00000002"
                           : "RegSet PMC_MMIO (2 command(s))\n"
                             "  write PMC_CFG @0x18 = 0x00000000\n"
                             "  write PMC_SOFT_STRAP @0x40 = 0x00000000");
    apply(host.targetConfig, configuration);
    EXPECT_EQ(onTarget(host.targetConfig, "PMC_CFG"), enabled != 0 ? 0x00100000u : 0u);
    EXPECT_EQ(onTarget(host.targetConfig, "PMC_SOFT_STRAP"), enabled != 0 ? 0x2u : 0u);
  }
}

TEST_F(PmcConfigTest, KindZeroHasNothingToApply) {
  ASSERT_TRUE(init(registerModeXml()));
  ASSERT_TRUE(source.updateFromJson(update(1, 1)));
  // Text put in beforehand shows that a successful call empties the message instead of leaving it
  // alone.
  std::string message = "left from before";
  // No kind is passed, and with nothing to apply the call counts as a success and writes no
  // register.
  EXPECT_TRUE(source.configure(&message));
  EXPECT_EQ(message, "");
  EXPECT_TRUE(host.targetConfig.registers().empty());
}

// The same source in script mode: its file has a script element and no register sets, so a
// configuration is a single script task instead of register writes.
class PmcScriptConfigTest : public PmcConfigTest {
 protected:
  void SetUp() override {
    // The script must exist before initialisation, which looks it up and fails when it is not
    // there. An empty file will do, since these tests compare the text of the task and do not run
    // it.
    dir.write("collateral/pmc_trace.py", "");
    ASSERT_TRUE(init(
        pmc_test::sourceXml("pmc", pmc_test::scriptElement("pmc_trace.py", "enable", "disable"))));
    log.clear();
  }

  // Built after the inherited `dir`, whose path it needs, and before SetUp runs.
  pmc_test::ScopedCollateralRoot collateral{dir.path() / "collateral"};
};

TEST_F(PmcScriptConfigTest, WithoutAConverterThereIsNoTaskAndAnErrorLine) {
  ASSERT_TRUE(source.updateFromJson(update(1, 1)));
  for (const int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    log.clear();
    const qel::Configuration configuration = source.getConfig(kind);
    EXPECT_EQ(configuration.description(), noConverter);
    EXPECT_EQ(configuration.getNumCfgTasks(), 0u);
    // logBodies gives the line without the name of the method that wrote it; the raw line is
    // looked at below for that name.
    EXPECT_EQ(logBodies(log), std::vector<std::string>{std::string("[ERROR] ") + noConverter});
    ASSERT_EQ(log.lines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so the result is 0 for a
    // line with this prefix and npos for any other.
    EXPECT_EQ(log.lines()[0].text.rfind("[ERROR] pmc_cfg_api::TraceSource::getScriptConfig:", 0),
              0u);
  }
  log.clear();
  // Kind 0 needs no script, so the missing converter is not an error for it.
  EXPECT_EQ(source.getConfig(0).description(), "");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PmcScriptConfigTest, WithAConverterTheEnableOrDisableScriptIsTheOneTask) {
  // Added after the source was initialised, which works because the converter is looked for when a
  // configuration is asked for.
  pmc_test::addIdlePythonConverter(host.targetConfig);
  struct Case {
    int kind;
    int enabled;
    const char* description;
    const char* task;
    const char* call;
  };
  // Any value but 0 enables, so -3 gives the same script as 1. Kind 1 takes the disabling script
  // even with 1.
  const Case cases[] = {
      {2, 1, "PMC configuration (ENABLE)", "Enable PMC Trace", "pmc.enable()\n"},
      {2, -3, "PMC configuration (ENABLE)", "Enable PMC Trace", "pmc.enable()\n"},
      {2, 0, "PMC configuration (DISABLE)", "Disable PMC Trace", "pmc.disable()\n"},
      {1, 1, "PMC configuration (DISABLE)", "Disable PMC Trace", "pmc.disable()\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + ", enabled " + std::to_string(c.enabled));
    ASSERT_TRUE(source.updateFromJson(update(c.enabled, 1)));
    const qel::Configuration configuration = source.getConfig(c.kind);
    EXPECT_EQ(configuration.description(), c.description);
    qel::CfgMsg* script = pmc_test::onlyScriptTask(configuration);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->description(), c.task);
    const std::string& message = script->message();
    EXPECT_EQ(message.substr(0, 11), "import sys\n");
    // Six lines prepare the module and the seventh calls the function, each ended by a line feed.
    // The full text is compared in the initialisation tests.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 7);
    // Compares as many characters at the end as the expected call has, so the call must be the
    // last thing in the script.
    EXPECT_EQ(message.substr(message.size() - std::string(c.call).size()), c.call);
  }
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(source.getConfig(0).getNumCfgTasks(), 0u);
}
}  // namespace
