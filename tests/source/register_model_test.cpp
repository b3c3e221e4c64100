// The register model a source reads from its XML file: sets, its own register copies, lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_source.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {
using pmc_test::BaseSource;
using pmc_test::commandNames;
using pmc_test::logBodies;

// Two sets of three and two registers: file reads among them, an RMW register beside one that is
// written whole, and "PMC_STS" in both sets.
constexpr const char* twoSets = R"(<trace_source name="pmc">
  <register_set name="PMC_MMIO">
    <register name="PMC_CFG" offset="0x18" value="0x5"><field name="EN_DBG_MSG" lsb="20"/></register>
    <register name="PMC_STS" offset="0x1c" command="read"/>
    <register name="PMC_CTL" offset="0x20" value="0x10" command="read"/>
  </register_set>
  <register_set name="PMC_STRAPS">
    <register name="PMC_SOFT_STRAP" offset="0x40" value="0xFF" rmw_mask="0xF00F">
      <field name="STH_DBG_MSG_EN" lsb="1"/>
    </register>
    <register name="PMC_STS" offset="0x44" value="0x7"/>
  </register_set>
</trace_source>)";

// The source starts without a model; each test reads the file it needs, and may read further ones
// into the same source.
class RegisterModelTest : public testing::Test {
 protected:
  pmc_test::TempDir dir;
  pmc_test::ScopedLogSwitches switches{false, true};
  pmc_test::LogCapture log;
  BaseSource source;
};

TEST_F(RegisterModelTest, CountsSetsAndCommandsAndPrintsEveryCommandAsAWrite) {
  ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", twoSets)));
  // The RMW line comes while the sets are being read, before the totals. The count of 5 is three
  // commands from the first set and two from the second.
  EXPECT_EQ(logBodies(log), (std::vector<std::string>{
                                "[DEBUG] Found a RMW register - PMC_SOFT_STRAP",
                                "[DEBUG] [pmc] has 2 register set(s) and 5 command(s)",
                            }));

  log.clear();
  source.print();
  // The RMW register is rebuilt from its name, offset and fields only: the file's value and
  // mask are gone, the mask now covers its fields. The register written whole is copied as is.
  EXPECT_EQ(logBodies(log), (std::vector<std::string>{
                                "[DEBUG] [pmc] with 5 register command(s)",
                                "[DEBUG] write PMC_CFG @0x18 = 0x00000005",
                                "[DEBUG] write PMC_STS @0x1C = 0x00000000",
                                "[DEBUG] write PMC_CTL @0x20 = 0x00000010",
                                "[DEBUG] write PMC_SOFT_STRAP @0x40 = 0x00000000 (mask 0x00000002)",
                                "[DEBUG] write PMC_STS @0x44 = 0x00000007",
                            }));
}

TEST_F(RegisterModelTest, EveryCommandBecomesAWriteOfTheSourcesOwnCopy) {
  ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", twoSets)));
  ASSERT_EQ(source.sets().size(), 2u);
  // PMC_STS and PMC_CTL are reads in the file and still come out as writes.
  EXPECT_EQ(commandNames(source.sets()[0]),
            (std::vector<std::string>{"write PMC_CFG", "write PMC_STS", "write PMC_CTL"}));
  EXPECT_EQ(commandNames(source.sets()[1]),
            (std::vector<std::string>{"write PMC_SOFT_STRAP", "write PMC_STS"}));
  for (int index = 0; index < 2; ++index) {
    for (const qel::RegCommand& command : source.sets()[index].cmds) {
      SCOPED_TRACE(command.to_str());
      // The pointers are compared, not the contents: a value set through getRegister must be the
      // one the command later writes, which only holds if both refer to the same object.
      EXPECT_EQ(command.reg(), source.getRegister(command.reg()->name(), index));
    }
  }
}

TEST_F(RegisterModelTest, ARegisterInTwoSetsIsFoundInTheFirstUnlessASetIsNamed) {
  ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", twoSets)));
  qel::Register* first = source.getRegister("PMC_STS", 0);
  qel::Register* second = source.getRegister("PMC_STS", 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Both registers have the same name, so their offsets tell which set each came from.
  EXPECT_EQ(first->offset(), 0x1Cu);
  EXPECT_EQ(second->offset(), 0x44u);
  EXPECT_EQ(second->value(), 7u);
  // An index of -1 searches the sets in file order and stops at the first match, here the one in
  // PMC_MMIO.
  EXPECT_EQ(source.getRegister("PMC_STS", -1), first);
  // The addresses show that the answer points into the source's own list and is not a copy of the
  // set.
  EXPECT_EQ(source.getRegSet("PMC_STS"), &source.sets()[0]);
  EXPECT_EQ(source.getRegSet("PMC_SOFT_STRAP"), &source.sets()[1]);
}

TEST_F(RegisterModelTest, LookupsFindNothingOutsideTheirSetOrUnderAnotherName) {
  ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", twoSets)));
  struct Case {
    const char* name;
    int setIndex;
  };
  // The file has two sets, so 0 and 1 are the valid indexes and -1 stands for all of them. Names
  // must match in full, including letter case and blanks.
  const Case cases[] = {
      {"PMC_CFG", 1},   // only in the other set
      {"PMC_CFG", 2},   // past the last set
      {"PMC_CFG", -2},  // neither a set nor all sets
      {"pmc_cfg", -1},  // letter case counts
      {"PMC_CFG ", -1}, {"", -1}, {"PMC_MMIO", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in set " + std::to_string(c.setIndex));
    EXPECT_EQ(source.getRegister(c.name, c.setIndex), nullptr);
  }
  EXPECT_EQ(source.getRegSet("PMC_MMIO"), nullptr);  // a set's own name is not a register's
  EXPECT_EQ(source.getRegSet("pmc_sts"), nullptr);
}

TEST_F(RegisterModelTest, ASetIsFoundByTheNameOfARegisterItHolds) {
  ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", R"(<trace_source name="pmc">
  <register_set name="A"><register name="B"/></register_set>
  <register_set name="B"><register name="X"/></register_set>
</trace_source>)")));
  EXPECT_EQ(source.getRegSet("A"), nullptr);
  // "B" is both a register in the first set and the name of the second. The register decides, so
  // the first set is the answer.
  EXPECT_EQ(source.getRegSet("B"), &source.sets()[0]);
  EXPECT_EQ(source.getRegSet("X"), &source.sets()[1]);
}

TEST_F(RegisterModelTest, TheFilesNameMustMatchTheSourcesNameExactly) {
  ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", twoSets)));
  // The pointer is kept to show later that the model was not rebuilt: a reload with equal contents
  // could give another address.
  qel::Register* loaded = source.getRegister("PMC_CFG", -1);
  ASSERT_NE(loaded, nullptr);

  // The name differs in letter case, has a trailing blank, is empty, or is missing. Each file is
  // otherwise well formed, so the name alone causes the refusal.
  const char* const files[] = {
      R"(<trace_source name="PMC"><register_set name="S"><register name="R"/></register_set></trace_source>)",
      R"(<trace_source name="pmc "><register_set name="S"><register name="R"/></register_set></trace_source>)",
      R"(<trace_source name=""><register_set name="S"><register name="R"/></register_set></trace_source>)",
      R"(<trace_source><register_set name="S"><register name="R"/></register_set></trace_source>)",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    // Clearing here drops the lines of the successful read above, so that the silence of each
    // refusal can be checked.
    log.clear();
    EXPECT_FALSE(source.initRegisters(dir.write("other.xml", file)));
    EXPECT_TRUE(log.lines().empty());
    // The model read before is left as it was.
    EXPECT_EQ(source.getRegister("PMC_CFG", -1), loaded);
    EXPECT_EQ(source.getRegister("R", -1), nullptr);
    EXPECT_EQ(source.sets().size(), 2u);
  }
}

TEST_F(RegisterModelTest, AFileThatCannotBeReadIsReportedWithItsPath) {
  // This path is never written to, while the malformed file exists but lacks its closing tag. Both
  // must end in the same report.
  const std::string missing = (dir.path() / "missing.xml").string();
  const std::string malformed = dir.write("malformed.xml", "<trace_source name=\"pmc\">");
  for (const std::string& path : {missing, malformed}) {
    SCOPED_TRACE(path);
    log.clear();
    EXPECT_FALSE(source.initRegisters(path));
    EXPECT_EQ(logBodies(log),
              std::vector<std::string>{"[ERROR] [pmc] Unable to initialize - couldn't open/parse "
                                       "input file: " +
                                       path});
    // This must be an ASSERT, since the next check takes the first line and would go out of range
    // on an empty log.
    ASSERT_EQ(log.lines().size(), 1u);
    // logBodies cuts the function field away, so the raw line is checked for it. With a start
    // position of 0, rfind matches only at the beginning of the text.
    EXPECT_EQ(log.lines()[0].text.rfind("[ERROR] pmc_cfg_api::ITraceSource::initRegisters:", 0),
              0u);
  }
}

TEST_F(RegisterModelTest, ATopNodeOtherThanTraceSourceIsRefusedSilently) {
  // The name attribute is right and only the node's own name is wrong, which separates this from
  // the name check.
  EXPECT_FALSE(source.initRegisters(dir.write("pmc.xml", R"(<trace_sources name="pmc">
  <register_set name="S"><register name="R"/></register_set>
</trace_sources>)")));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(source.getRegister("R", -1), nullptr);
}

TEST_F(RegisterModelTest, AFileWithoutRegisterSetsGivesAnEmptyModel) {
  // A matching file with no sets is a success and not an error. The script node adds nothing to
  // the counts.
  ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", R"(<trace_source name="pmc">
  <script name="pmc_trace.py" enable_func="enable" disable_func="disable"/>
</trace_source>)")));
  source.print();
  EXPECT_EQ(logBodies(log), (std::vector<std::string>{
                                "[DEBUG] [pmc] has 0 register set(s) and 0 command(s)",
                                "[DEBUG] [pmc] with 0 register command(s)",
                            }));
  // Index 0 is already past the end of an empty model, so the lookup by index must answer null
  // just as the search over all sets does.
  EXPECT_EQ(source.getRegister("PMC_CFG", -1), nullptr);
  EXPECT_EQ(source.getRegister("PMC_CFG", 0), nullptr);
  EXPECT_EQ(source.getRegSet("PMC_CFG"), nullptr);
}

TEST_F(RegisterModelTest, WithTheSwitchOffNothingIsLoggedAndTheModelIsTheSame) {
  // These switches replace the fixture's for the rest of the test. Even the error about the
  // missing file, which is otherwise logged, must stay out.
  pmc_test::ScopedLogSwitches off(false, false);
  EXPECT_FALSE(source.initRegisters((dir.path() / "missing.xml").string()));
  ASSERT_TRUE(source.initRegisters(dir.write("pmc.xml", twoSets)));
  source.print();
  EXPECT_TRUE(log.lines().empty());

  // The same sets, commands and mask as in the logged runs show that no step of the reading
  // depends on the log switch.
  EXPECT_EQ(commandNames(source.sets()[0]),
            (std::vector<std::string>{"write PMC_CFG", "write PMC_STS", "write PMC_CTL"}));
  EXPECT_EQ(commandNames(source.sets()[1]),
            (std::vector<std::string>{"write PMC_SOFT_STRAP", "write PMC_STS"}));
  ASSERT_NE(source.getRegister("PMC_SOFT_STRAP", -1), nullptr);
  EXPECT_EQ(source.getRegister("PMC_SOFT_STRAP", -1)->rmwMask, 0x2u);
  EXPECT_EQ(source.getRegSet("PMC_STS"), &source.sets()[0]);
}

// A derived source may take over any level of the reading: each level calls the next virtually.
TEST_F(RegisterModelTest, ReadingFromAPathReachesAnOverriddenNodeLevel) {
  // It overrides only the level that takes a node and leaves the one that takes a path to the
  // base.
  class NodeCountingSource : public BaseSource {
   public:
    int nodesRead = 0;

   protected:
    bool initRegisters(pugi::xml_node& node) override {
      ++nodesRead;
      // The call names the base explicitly; an unqualified call would come back to this override
      // without end. Passing the node on is what still builds the model.
      return BaseSource::initRegisters(node);
    }
  };
  NodeCountingSource counting;
  const std::string path = dir.write("pmc.xml", twoSets);
  // The override hides the other initRegisters overloads in this class, so the one taking a path
  // is reached through a BaseSource reference. The node level is virtual and still lands in the
  // override.
  EXPECT_TRUE(static_cast<BaseSource&>(counting).initRegisters(path));
  // The node level runs once for the file's top node, not once for each of the two sets.
  EXPECT_EQ(counting.nodesRead, 1);
  EXPECT_NE(counting.getRegister("PMC_CFG", 0), nullptr);
}
}  // namespace
