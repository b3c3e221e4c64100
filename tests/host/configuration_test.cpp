// Configurations keep copies of their tasks, so a host may apply one after whatever it was built
// from has changed or is gone.
#include "host/configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/reg_set.h"
#include "host/target_config.h"
#include "host/xml_parser.h"
#include "support/temp_dir.h"

namespace {
constexpr const char* pmcSets = R"(<trace_source name="pmc">
  <register_set name="PMC_MMIO">
    <register name="PMC_CFG" offset="0x18"><field name="EN_DBG_MSG" lsb="20"/></register>
  </register_set>
</trace_source>)";

std::vector<std::string> describeTasks(const qel::Configuration& configuration) {
  std::vector<std::string> described;
  for (qel::CfgTask* task : configuration.cfg_tasks()) {
    described.push_back(task->to_str() + " [" + task->description() + "]");
  }
  return described;
}

TEST(ConfigurationTest, StaysAsItWasBuiltWhenTheSetAndItsRegistersChangeOrGo) {
  pmc_test::TempDir dir;
  qel::Configuration configuration("pmc");
  {
    qel::XmlParser parser;
    ASSERT_TRUE(parser.Open(dir.write("pmc.xml", pmcSets)));
    std::vector<qel::RegSet> sets = qel::RegSet::getRegSets(parser.top_node(), nullptr);
    ASSERT_EQ(sets.size(), 1u);
    qel::RegSet& set = sets[0];
    qel::Register& reg = *set.cmds.front().reg();
    ASSERT_TRUE(reg.setField("EN_DBG_MSG", 1));
    set.description("enable");
    configuration.addCfgTask(set);

    // As the plug-in does at its next request: the same set, rebuilt for another value.
    ASSERT_TRUE(reg.setField("EN_DBG_MSG", 0));
    set.clearCmds();
    set.description("disable");
    set.addRead(reg);
  }  // the parser, the sets and their registers are gone
  const std::vector<std::string> asBuilt = {
      "RegSet PMC_MMIO (1 command(s))\n  write PMC_CFG @0x18 = 0x00100000 [enable]"};
  EXPECT_EQ(describeTasks(configuration), asBuilt);

  qel::TargetConfig target;
  std::string message;
  ASSERT_TRUE(target.configure(configuration.cfg_tasks()[0], &message));
  EXPECT_EQ(message, "write PMC_CFG = 0x00100000\n");
  EXPECT_EQ(target.registers().at("PMC_CFG"), 0x00100000u);
}

TEST(ConfigurationTest, CopiesShareTheTasksAndKeepThemAfterTheOriginalGoes) {
  qel::CfgMsg script("PMC Script Config", "enable()\n");
  script.attrs("type", "python");
  script.description("script");
  auto original = std::make_unique<qel::Configuration>("pmc");
  original->addCfgTask(script);
  original->addCfgTask(script);
  script.setMessage("disable()\n");
  script.attrs("type", "other");

  const qel::Configuration copy(*original);
  const std::vector<qel::CfgTask*> tasks = original->cfg_tasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_NE(tasks[0], &script);
  EXPECT_NE(tasks[0], tasks[1]);  // each addition is a clone of its own
  EXPECT_EQ(copy.cfg_tasks(), tasks);
  original.reset();

  ASSERT_EQ(copy.getNumCfgTasks(), 2u);
  for (qel::CfgTask* task : copy.cfg_tasks()) {
    auto* message = dynamic_cast<qel::CfgMsg*>(task);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message(), "enable()\n");
    EXPECT_EQ(message->attr("type"), "python");
    EXPECT_EQ(message->description(), "script");
  }
}
}  // namespace
