// The simulated target behind the stand-in target configuration service.
#include "host/target_config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/reg_set.h"
#include "host/register.h"
#include "support/idle_converter.h"

namespace {
using pmc_test::IdleConverter;

// A register the target does not hold gives 0xDEADBEEF, a value no test here expects, so a missing
// write fails the comparison instead of passing as 0.
std::uint32_t onTarget(const qel::TargetConfig& target, const std::string& name) {
  const auto found = target.registers().find(name);
  return found != target.registers().end() ? found->second : 0xDEADBEEFu;
}

// A masked write keeps the target's bits outside the mask and takes those inside from the
// register: 0xF0F0 with mask 0xF and 0x35 gives 0xF0F0 | 0x5 = 0xF0F5. A mask of 0 changes
// nothing. With no earlier value the whole 0x35 is stored, not just the masked 5.
TEST(TargetConfigTest, AWholeWriteReplacesTheValueAndAnRmwWriteOnlyItsMask) {
  struct Case {
    std::uint32_t rmwMask;
    bool written;  // whether the target held a value before
    std::uint32_t result;
  };
  // The register sends 0x35; the target held 0xF0F0.
  const Case cases[] = {
      {0xFFFFFFFF, true, 0x35},
      {0x0000000F, true, 0xF0F5},
      {0x00000000, true, 0xF0F0},
      {0x0000000F, false, 0x35},  // a register never written starts from its own value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rmwMask) + (c.written ? " written before" : " fresh"));
    qel::TargetConfig target;
    if (c.written) target.setRegister("R", 0xF0F0);
    qel::Register reg("R", 0x10, false);
    // The register is built with a full mask, which is then replaced directly, so no fields are
    // needed to get the mask under test.
    reg.rmwMask = c.rmwMask;
    reg.value(0x35);
    qel::RegSet set("S");
    set.addWrite(reg);
    std::string message;
    EXPECT_TRUE(target.configure(&set, &message));
    EXPECT_EQ(onTarget(target, "R"), c.result);
    char expected[64];
    // The message reports what the target holds after the write, not what the register sent:
    // 0x0000F0F5 in the second case, where 0x35 was sent.
    std::snprintf(expected, sizeof expected, "write R = 0x%08X\n", c.result);
    EXPECT_EQ(message, expected);
  }
}

TEST(TargetConfigTest, AReadStoresTheTargetsValueInTheVeryRegisterObject) {
  qel::TargetConfig target;
  target.setRegister("R", 0x00100003);
  qel::Register reg("R", 0x18, false);
  reg.addField(qel::RegField("EN", 20, 1));
  reg.addField(qel::RegField("MODE", 0, 4));
  qel::Register unknown("U", 0x1C, false);
  unknown.value(0x42);
  qel::RegSet set("S");
  set.addRead(reg);
  set.addRead(unknown);
  std::string message;
  ASSERT_TRUE(target.configure(&set, &message));
  // The set refers to `reg` itself, so the value read is visible here without going through the
  // set. The fields follow from it: bit 20 of 0x00100003 gives EN 1 and the low four bits give
  // MODE 3.
  EXPECT_EQ(reg.value(), 0x00100003u);
  EXPECT_EQ(reg.getField("EN")->value(), 1u);
  EXPECT_EQ(reg.getField("MODE")->value(), 3u);
  EXPECT_EQ(unknown.value(), 0x42u);  // a register the target never saw reads as it stands
  EXPECT_EQ(message, "read R = 0x00100003\nread U = 0x00000042\n");
  // Reading U does not create an entry for it on the target; only R, which was set beforehand, is
  // there.
  EXPECT_EQ(target.registers().size(), 1u);
}

TEST(TargetConfigTest, ASetThatIsNotValidIsRefusedAndChangesNothing) {
  qel::TargetConfig target;
  qel::Register reg("R", 0, false);
  reg.value(1);
  qel::RegSet set("LOCKED");
  set.valid = 0;
  set.addWrite(reg);
  // The text placed here beforehand shows that a refusal replaces the message and does not append
  // to it.
  std::string message = "before";
  EXPECT_FALSE(target.configure(&set, &message));
  EXPECT_EQ(message, "register set LOCKED is not valid");
  EXPECT_TRUE(target.registers().empty());
  // The message pointer is optional: with null the set is refused in the same way, only without a
  // text.
  EXPECT_FALSE(target.configure(&set, nullptr));
}

TEST(TargetConfigTest, PythonTasksGoToThePythonConverter) {
  // The converters get a pointer to this list and the target owns them, so the list is declared
  // first and outlives both.
  std::vector<qel::CfgTask*> converted;
  qel::TargetConfig target;
  EXPECT_EQ(target.getConverter("PythonConverter"), nullptr);

  qel::CfgMsg script("PMC Script Config", "print('x')\n");
  // The type attribute sends the task to the converter. Until one is registered under the exact
  // name PythonConverter, the task is refused.
  script.attrs("type", "python");
  std::string message;
  EXPECT_FALSE(target.configure(&script, &message));
  EXPECT_EQ(message, "no PythonConverter");

  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    converted.clear();
    // Registering under the same name again replaces the earlier converter; otherwise the second
    // round would still answer true. Both rounds share one list, which is why it is cleared first.
    target.addConverter("PythonConverter",
                        std::make_unique<IdleConverter>(answer, "converted", &converted));
    ASSERT_NE(target.getConverter("PythonConverter"), nullptr);
    EXPECT_EQ(target.getConverter("pythonconverter"), nullptr);
    EXPECT_EQ(target.configure(&script, &message), answer);
    EXPECT_EQ(message, "converted");
    // The converter is given the task object itself, not a copy, and its answer and message are
    // passed on to the caller.
    EXPECT_EQ(converted, std::vector<qel::CfgTask*>{&script});
  }
}

TEST(TargetConfigTest, TasksItCannotApplyAreRefused) {
  std::vector<qel::CfgTask*> converted;
  qel::TargetConfig target;
  // A working converter is registered so that the refusals below cannot come from its absence; the
  // empty list at the end shows that it was never called.
  target.addConverter("PythonConverter",
                      std::make_unique<IdleConverter>(true, "converted", &converted));
  qel::CfgMsg untyped("PMC Script Config", "print('x')\n");
  qel::CfgMsg otherType("PMC Script Config", "print('x')\n");
  // The type is compared with its case, so Python with a capital P is refused just like a task
  // with no type at all.
  otherType.attrs("type", "Python");
  std::string message;
  EXPECT_FALSE(target.configure(&untyped, &message));
  EXPECT_EQ(message, "task of type CfgMsg is not supported");
  EXPECT_FALSE(target.configure(&otherType, &message));
  EXPECT_FALSE(target.configure(nullptr, &message));
  EXPECT_EQ(message, "no task");
  EXPECT_TRUE(converted.empty());
}
}  // namespace
