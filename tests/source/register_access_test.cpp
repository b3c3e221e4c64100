// Register and field access through the target configuration service, and the base's own
// configuration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base_source.h"
#include "host/reg_set.h"
#include "host/target_config.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {
using pmc_test::BaseSource;
using pmc_test::commandNames;
using pmc_test::logBodies;

// The simulated target, recording every task it is handed (each command as it stood at the call)
// before applying it, or refusing it while `refuse` is set.
class RecordingTargetConfig : public qel::TargetConfig {
 public:
  // One record per call. A task that is not a register set leaves the name and both lists empty,
  // yet still counts as a call.
  struct Call {
    std::string setName;
    std::vector<std::string> commands;
    std::vector<qel::Register*> registers;
  };

  // The call is recorded before the refusal is checked, so a refused task still shows up in
  // `calls`.
  bool configure(qel::CfgTask* task, std::string* message) override {
    Call call;
    if (auto* set = dynamic_cast<qel::RegSet*>(task)) {
      call.setName = set->name();
      for (const qel::RegCommand& command : set->cmds) {
        // The text is taken now because the command points at a live register: a read or a later
        // write changes its value, and text made afterwards would show the new one.
        call.commands.push_back(command.to_str());
        call.registers.push_back(command.reg());
      }
    }
    calls.push_back(call);
    if (refuse) return false;
    return TargetConfig::configure(task, message);
  }

  std::vector<Call> calls;
  bool refuse = false;
};

// The order of the sets gives the indexes used below: PMC_MMIO is 0, PMC_STRAPS is 1 and
// PMC_LOCKED, marked not valid, is 2. EN_DBG_MSG is bit 20 of PMC_CFG and MODE is its lowest four
// bits.
constexpr const char* pmcSets = R"(<trace_source name="pmc">
  <register_set name="PMC_MMIO">
    <register name="PMC_CFG" offset="0x18">
      <field name="EN_DBG_MSG" lsb="20"/><field name="MODE" lsb="0" width="4"/>
    </register>
    <register name="PMC_CTL" offset="0x20" value="0x10"/>
  </register_set>
  <register_set name="PMC_STRAPS">
    <register name="PMC_SOFT_STRAP" offset="0x40" rmw_mask="0x2"><field name="STH_DBG_MSG_EN" lsb="1"/></register>
  </register_set>
  <register_set name="PMC_LOCKED" valid="0"><register name="PMC_LOCK" offset="0x80"/></register_set>
</trace_source>)";

class RegisterAccessTest : public testing::Test {
 protected:
  // The target starts with 3 in PMC_CFG while the source's copy holds 0, so a test can tell which
  // of the two a value came from. Reading the file logs lines of its own, hence the clearing at
  // the end.
  void SetUp() override {
    ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", pmcSets)));
    source.useTargetConfig(&target);
    target.setRegister("PMC_CFG", 0x3);
    log.clear();
  }

  // A register the target does not hold gives 0xDEADBEEF, so that its absence is not mistaken for
  // a value of 0.
  std::uint32_t onTarget(const std::string& name) const {
    const auto found = target.registers().find(name);
    return found != target.registers().end() ? found->second : 0xDEADBEEFu;
  }

  pmc_test::TempDir dir;
  pmc_test::ScopedLogSwitches switches{false, true};
  pmc_test::LogCapture log;
  // `source` keeps a pointer to this target, so the target is declared first and destroyed after
  // it.
  RecordingTargetConfig target;
  BaseSource source;
};

TEST_F(RegisterAccessTest, AFieldWriteReadsTheWholeRegisterThenWritesItBackWithTheFieldSet) {
  // The read brings 0x3 into the copy, then bit 20 is set: 0x3 | 0x100000 = 0x00100003. Without
  // the read, the MODE bits already on the target would be lost.
  EXPECT_TRUE(source.writeRegister("PMC_CFG.EN_DBG_MSG", 1, 0));

  qel::Register* copy = source.getRegister("PMC_CFG", 0);
  ASSERT_EQ(target.calls.size(), 2u);
  EXPECT_EQ(target.calls[0].setName, "PMC_MMIO");
  // The value is still 0 here because the command was recorded before the target's 3 reached the
  // copy.
  EXPECT_EQ(target.calls[0].commands, std::vector<std::string>{"read PMC_CFG @0x18 = 0x00000000"});
  EXPECT_EQ(target.calls[0].registers, std::vector<qel::Register*>{copy});
  EXPECT_EQ(target.calls[1].setName, "PMC_MMIO");
  EXPECT_EQ(target.calls[1].commands, std::vector<std::string>{"write PMC_CFG @0x18 = 0x00100003"});
  EXPECT_EQ(target.calls[1].registers, std::vector<qel::Register*>{copy});

  EXPECT_EQ(onTarget("PMC_CFG"), 0x00100003u);
  EXPECT_EQ(copy->value(), 0x00100003u);
  // The source's own set keeps its commands; only a working copy of it went to the target.
  EXPECT_EQ(commandNames(source.sets()[0]),
            (std::vector<std::string>{"write PMC_CFG", "write PMC_CTL"}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RegisterAccessTest, AWholeRegisterWriteIsOneHostCall) {
  // No read comes first, as every bit is replaced: the target's 3 becomes 5, not a mix of both.
  EXPECT_TRUE(source.writeRegister("PMC_CFG", 5, 0));
  ASSERT_EQ(target.calls.size(), 1u);
  EXPECT_EQ(target.calls[0].commands, std::vector<std::string>{"write PMC_CFG @0x18 = 0x00000005"});
  EXPECT_EQ(onTarget("PMC_CFG"), 5u);
  EXPECT_EQ(source.getRegister("PMC_CFG", 0)->value(), 5u);
}

TEST_F(RegisterAccessTest, WritesThatCannotBeMadeLeaveTheTargetAlone) {
  struct Case {
    const char* path;
    unsigned int setIndex;
    std::size_t hostCalls;  // a field write reads before it finds out the field is unknown
  };
  // No call is expected where the set or the register cannot be used. One call is expected where
  // the register is found and only its field is not.
  const Case cases[] = {
      {"PMC_CFG.", 0, 1},  // the field with the empty name
      {"PMC_CFG.NOPE", 0, 1},
      {"PMC_CFG.EN_DBG_MSG.X", 0, 1},  // only the first dot splits
      {"pmc_cfg", 0, 0},
      {"", 0, 0},
      {"PMC_SOFT_STRAP", 0, 0},  // only in another set
      {"PMC_SOFT_STRAP.STH_DBG_MSG_EN", 0, 0},
      {"PMC_CFG", 3, 0},   // past the last set
      {"PMC_LOCK", 2, 0},  // a set that must not reach the target
      {"PMC_LOCK.X", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in set " + std::to_string(c.setIndex));
    target.calls.clear();
    // A case that gets as far as the read leaves the target's 3 in the copy. Setting it back to 0
    // keeps the recorded read text the same for each case.
    source.getRegister("PMC_CFG", 0)->value(0);
    EXPECT_FALSE(source.writeRegister(c.path, 1, c.setIndex));
    EXPECT_EQ(target.calls.size(), c.hostCalls);
    for (const RecordingTargetConfig::Call& call : target.calls) {
      EXPECT_EQ(call.commands, std::vector<std::string>{"read PMC_CFG @0x18 = 0x00000000"});
    }
    // SetUp put only PMC_CFG on the target, so a second entry would mean that a failed write had
    // got through.
    EXPECT_EQ(target.registers().size(), 1u);
    EXPECT_EQ(onTarget("PMC_CFG"), 3u);
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RegisterAccessTest, ARefusedWriteAnswersFalseAndTheCopyKeepsTheNewValue) {
  // The calls are not cleared in between: the field write stops after its refused read, which
  // makes one, and the whole write adds the second. The copy takes the 7 before the target answers
  // and is not put back.
  target.refuse = true;
  EXPECT_FALSE(source.writeRegister("PMC_CFG.EN_DBG_MSG", 1, 0));
  EXPECT_EQ(target.calls.size(), 1u);  // the read failed, so nothing was written
  EXPECT_FALSE(source.writeRegister("PMC_CFG", 7, 0));
  EXPECT_EQ(target.calls.size(), 2u);
  EXPECT_EQ(source.getRegister("PMC_CFG", 0)->value(), 7u);
  EXPECT_EQ(onTarget("PMC_CFG"), 3u);
}

TEST_F(RegisterAccessTest, ReadsAnswerTheTargetsValueOfARegisterOrField) {
  target.setRegister("PMC_CFG", 0x00100003);
  target.setRegister("PMC_SOFT_STRAP", 0xFFFFFFFF);
  struct Case {
    const char* path;
    unsigned int setIndex;
    bool read;
    unsigned int value;
    std::size_t hostCalls;
  };
  // With 0x00100003 on the target, bit 20 gives 1 for EN_DBG_MSG and the lowest four bits give 3
  // for MODE.
  const Case cases[] = {
      {"PMC_CFG.EN_DBG_MSG", 0, true, 1, 1},
      {"PMC_CFG.MODE", 0, true, 3, 1},
      {"PMC_CFG", 0, true, 0x00100003, 1},
      {"PMC_CTL", 0, true, 0x10, 1},  // never written: the register reads as it stands
      {"PMC_SOFT_STRAP", 1, true, 0xFFFFFFFF, 1},
      {"PMC_CFG.NOPE", 0, false, 0, 1},
      {"PMC_CFG.", 0, false, 0, 1},
      {"PMC_SOFT_STRAP", 0, false, 0, 0},
      {"PMC_CFG", 4, false, 0, 0},
      {"PMC_LOCK", 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in set " + std::to_string(c.setIndex));
    target.calls.clear();
    log.clear();
    // 77 is none of the expected values, so a failed read that touched the caller's variable would
    // be noticed.
    unsigned int value = 77;
    EXPECT_EQ(source.readRegister(c.path, value, c.setIndex), c.read);
    EXPECT_EQ(value, c.read ? c.value : 77u);
    EXPECT_EQ(target.calls.size(), c.hostCalls);
    // The log gives the value in decimal, so 0x00100003 appears as 1048579. A failed read logs
    // nothing.
    if (c.read) {
      EXPECT_EQ(logBodies(log),
                std::vector<std::string>{"[DEBUG] readRegister: " + std::string(c.path) + " = " +
                                         std::to_string(c.value)});
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
  // A read leaves what it read in the source's own copy, and sends exactly one read command.
  EXPECT_EQ(source.getRegister("PMC_CFG", 0)->value(), 0x00100003u);
  // All 32 bits arrive although the register has an rmw_mask: the mask does not narrow a read.
  EXPECT_EQ(source.getRegister("PMC_SOFT_STRAP", 1)->value(), 0xFFFFFFFFu);
  target.calls.clear();
  unsigned int value = 0;
  ASSERT_TRUE(source.readRegister("PMC_CFG", value, 0));
  ASSERT_EQ(target.calls.size(), 1u);
  // The text shows 0x00100003 and not 0 because the copy still holds the value from the reads
  // above.
  EXPECT_EQ(target.calls[0].commands, std::vector<std::string>{"read PMC_CFG @0x18 = 0x00100003"});
}

TEST_F(RegisterAccessTest, WithoutATargetConfigurationServiceNothingIsAccessed) {
  // This source has its registers loaded but was never given a service, so the missing service
  // alone makes the calls fail.
  BaseSource unconnected;
  ASSERT_TRUE(unconnected.initRegisters(dir.write("pmc.xml", pmcSets)));
  unsigned int value = 77;
  EXPECT_FALSE(unconnected.writeRegister("PMC_CFG", 5, 0));
  EXPECT_FALSE(unconnected.writeRegister("PMC_CFG.EN_DBG_MSG", 1, 0));
  EXPECT_FALSE(unconnected.readRegister("PMC_CFG", value, 0));
  EXPECT_EQ(value, 77u);
  qel::CfgMsg task("task", "text");
  std::string message = "untouched";
  EXPECT_FALSE(unconnected.configure(&task, &message));
  EXPECT_EQ(message, "untouched");
}

TEST_F(RegisterAccessTest, TheBaseConfigurationIsEmptyAndLabelledForEveryKind) {
  BaseSource other("other");
  for (const int kind : {0, 1, 2, -1, 1000}) {
    SCOPED_TRACE(kind);
    const qel::Configuration configuration = source.getConfig(kind);
    EXPECT_EQ(configuration.label(), "pmc configuration");
    EXPECT_EQ(configuration.getNumCfgTasks(), 0u);
    EXPECT_EQ(configuration.description(), "");
    EXPECT_EQ(other.getConfig(kind).label(), "other configuration");
  }
}

TEST_F(RegisterAccessTest, ApplyingAConfigurationWithoutTasksSucceedsWithAnEmptyReport) {
  // The old text must go even though no task writes a message. A null message is accepted as well.
  std::string message = "left from before";
  EXPECT_TRUE(source.configure(&message));
  EXPECT_EQ(message, "");
  EXPECT_TRUE(source.configure(nullptr));
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(RegisterAccessTest, ApplyingAConfigurationHandsOverEveryTaskAndJoinsTheirMessages) {
  // Its kind-0 configuration: the MMIO set, the set that must not reach the target, the straps.
  class ConfiguredSource : public BaseSource {
   public:
    // The kind is noted so that the test can check that configure() asks for kind 0, and asks
    // once.
    qel::Configuration getConfig(int kind) override {
      kinds.push_back(kind);
      qel::Configuration configuration("configured");
      configuration.addCfgTask(regSets[0]);
      configuration.addCfgTask(regSets[2]);
      configuration.addCfgTask(regSets[1]);
      return configuration;
    }
    std::vector<int> kinds;
  };
  ConfiguredSource configured;
  ASSERT_TRUE(configured.initRegisters(dir.write("pmc.xml", pmcSets)));
  configured.useTargetConfig(&target);
  // The strap is written through its mask of 0x2, so the target's other bits survive: (0xF0 &
  // ~0x2) | (0 & 0x2) = 0xF0.
  target.setRegister("PMC_SOFT_STRAP", 0xF0);

  std::string message;
  // The invalid set makes the whole result false but does not stop the run: the straps after it
  // are still applied. Here that set is handed to the service and refused there, whereas
  // writeRegister does not even call the service for it.
  EXPECT_FALSE(configured.configure(&message));
  EXPECT_EQ(configured.kinds, std::vector<int>{0});
  ASSERT_EQ(target.calls.size(), 3u);
  // The messages are joined with nothing between them. The refusal has no newline of its own, so
  // the strap's line follows straight on.
  EXPECT_EQ(message,
            "write PMC_CFG = 0x00000000\nwrite PMC_CTL = 0x00000010\n"
            "register set PMC_LOCKED is not valid"
            "write PMC_SOFT_STRAP = 0x000000F0\n");
  EXPECT_EQ(onTarget("PMC_CTL"), 0x10u);
  EXPECT_EQ(target.registers().count("PMC_LOCK"), 0u);
}
}  // namespace
