// Register sets as the stand-in host reads them from XML, and the register model they hold.
#include "host/reg_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/register.h"
#include "host/target_config.h"
#include "host/xml_parser.h"
#include "support/temp_dir.h"

namespace {
// Reads the register sets of the file's top node; `errors` receives what was written to stderr.
std::vector<qel::RegSet> readSets(const std::string& path, std::string& errors) {
  // The parser lives only inside this function, so its document is gone by the time the caller
  // looks at the sets. Whatever the tests check afterwards must therefore be held by the sets
  // themselves and not by the XML nodes.
  qel::XmlParser parser;
  // ASSERT_TRUE would not compile in a function that returns a value, so a failed open is only
  // recorded and the reading goes on from whatever top node the parser gives.
  EXPECT_TRUE(parser.Open(path));
  // Capturing starts after the file is opened, so `errors` holds only what getRegSets writes.
  // GoogleTest allows one stderr capture at a time, so each start needs the matching
  // GetCapturedStderr below before readSets may be called again.
  testing::internal::CaptureStderr();
  std::vector<qel::RegSet> sets = qel::RegSet::getRegSets(parser.top_node(), nullptr);
  errors = testing::internal::GetCapturedStderr();
  return sets;
}

// Each register leaves out something different. DEC has no command or mask, HEX gives both, and
// PLAIN has neither offset nor value, which shows the defaults: write, offset 0, value 0. The
// element that is not a register_set adds no set and no message.
TEST(RegSetXmlTest, ReadsSetsRegistersAndFieldsWithTheirDefaults) {
  pmc_test::TempDir dir;
  const std::string path = dir.write("pmc.xml", R"(<trace_source name="pmc">
  <register_set name="PMC_MMIO">
    <register name="DEC" offset="24" value="90"><field name="F" lsb="4" width="4"/></register>
    <register name="HEX" offset="0x1c" value="0XfF" rmw_mask="0x0000FF00" command="read"/>
    <register name="PLAIN"><field name="BIT" lsb="3"/></register>
  </register_set>
  <register_set name="LOCKED" valid="0"/>
  <other name="ignored"/>
</trace_source>)");
  std::string errors;
  std::vector<qel::RegSet> sets = readSets(path, errors);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(sets.size(), 2u);
  // Offsets print without padding and values with eight digits, so decimal 24 becomes 0x18 and 90
  // becomes 0x0000005A. The mask is printed for HEX, which gives one, and not for the other two.
  // The 0X prefix and mixed-case digits of HEX are accepted.
  EXPECT_EQ(sets[0].to_str(),
            "RegSet PMC_MMIO (3 command(s))\n"
            "  write DEC @0x18 = 0x0000005A\n"
            "  read HEX @0x1C = 0x000000FF (mask 0x0000FF00)\n"
            "  write PLAIN @0x0 = 0x00000000");
  // PMC_MMIO has no valid attribute and so gets 1; LOCKED carries an explicit 0 and is still
  // loaded, since refusing such a set is left to the target configuration.
  EXPECT_EQ(sets[0].valid, 1u);
  EXPECT_EQ(sets[1].to_str(), "RegSet LOCKED (0 command(s))");
  EXPECT_EQ(sets[1].valid, 0u);

  // Commands keep the order of the file, so front is DEC and back is PLAIN. Both references point
  // at registers reached through the set and are used only while `sets` is alive.
  qel::Register& dec = *sets[0].cmds.front().reg();
  ASSERT_NE(dec.getField("F"), nullptr);
  EXPECT_EQ(dec.getField("F")->value(), 5u);  // 0x5A, bits 4 to 7
  qel::Register& plain = *sets[0].cmds.back().reg();
  // BIT has lsb 3 and no width, so 0xFF is cut to its lowest bit and shifted: 1 << 3 = 0x8. A
  // wider default would set bits above bit 3 as well.
  ASSERT_TRUE(plain.setField("BIT", 0xFF));
  EXPECT_EQ(plain.value(), 0x8u);  // a field is one bit wide unless it says otherwise
}

// Values and masks must fit in 32 bits, while an offset may be larger: 0x100000000 is accepted as
// an offset and refused as a value. One bad attribute or field drops the whole register, not just
// the part that is wrong.
TEST(RegSetXmlTest, NumbersAreDecimalOrHexWithinTheirWidth) {
  struct Case {
    const char* registerXml;
    const char* command;  // null: the register is left out
  };
  // The accepted entries come first, with the limits among them: 4294967295 passes and 4294967296
  // does not. Signs, leading spaces, trailing letters, an empty text and a bare 0x are all
  // refused, as is a command in the wrong case. A field needs a name, an lsb and a width of at
  // least 1, and lsb + width may not exceed 32: 31 + 1 fits, 31 + 2 does not.
  const Case cases[] = {
      {R"(<register name="R" value="10"/>)", "write R @0x0 = 0x0000000A"},
      {R"(<register name="R" value="0x1f"/>)", "write R @0x0 = 0x0000001F"},
      {R"(<register name="R" value="4294967295"/>)", "write R @0x0 = 0xFFFFFFFF"},
      {R"(<register name="R" value="0xFFFFFFFF"/>)", "write R @0x0 = 0xFFFFFFFF"},
      {R"(<register name="R" offset="0x100000000"/>)", "write R @0x100000000 = 0x00000000"},
      {R"(<register name="R" rmw_mask="0"/>)", "write R @0x0 = 0x00000000 (mask 0x00000000)"},
      {R"(<register name="R" command="read"/>)", "read R @0x0 = 0x00000000"},
      {R"(<register name="R"><field name="F" lsb="31"/></register>)", "write R @0x0 = 0x00000000"},
      {R"(<register name="R"><field name="F" lsb="0" width="32"/></register>)",
       "write R @0x0 = 0x00000000"},
      {R"(<register name="R" value="4294967296"/>)", nullptr},
      {R"(<register name="R" value="0x100000000"/>)", nullptr},
      {R"(<register name="R" rmw_mask="0x1FFFFFFFF"/>)", nullptr},
      {R"(<register name="R" value="-1"/>)", nullptr},
      {R"(<register name="R" value="+1"/>)", nullptr},
      {R"(<register name="R" value=" 7"/>)", nullptr},
      {R"(<register name="R" value="12abc"/>)", nullptr},
      {R"(<register name="R" value=""/>)", nullptr},
      {R"(<register name="R" value="0x"/>)", nullptr},
      {R"(<register name="R" offset="0x1G"/>)", nullptr},
      {R"(<register name="R" command="Write"/>)", nullptr},
      {R"(<register name="R"><field name="F" lsb="32"/></register>)", nullptr},
      {R"(<register name="R"><field name="F" lsb="31" width="2"/></register>)", nullptr},
      {R"(<register name="R"><field name="F" lsb="0" width="0"/></register>)", nullptr},
      {R"(<register name="R"><field name="F"/></register>)", nullptr},
      {R"(<register name="R"><field lsb="0"/></register>)", nullptr},
  };
  pmc_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registerXml);
    const std::string path =
        dir.write("pmc.xml", std::string("<trace_source name=\"pmc\"><register_set name=\"S\">") +
                                 c.registerXml + "</register_set></trace_source>");
    std::string errors;
    std::vector<qel::RegSet> sets = readSets(path, errors);
    // The set itself survives a bad register, so there is one set in either case and only its
    // command count differs.
    ASSERT_EQ(sets.size(), 1u);
    if (c.command != nullptr) {
      EXPECT_EQ(sets[0].to_str(), std::string("RegSet S (1 command(s))\n  ") + c.command);
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_EQ(sets[0].to_str(), "RegSet S (0 command(s))");
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // message begins with the file, the line and the word register. The reason that follows
      // differs from case to case and is not compared here.
      EXPECT_EQ(errors.rfind(path + ":1: register", 0), 0u) << errors;
    }
  }
}

TEST(RegSetXmlTest, MalformedEntriesAreReportedWithFileAndLineWhileTheRestLoads) {
  pmc_test::TempDir dir;
  const std::string path = dir.write("pmc.xml", R"(<trace_source name="pmc">
<register_set name="S"><register name="EARLY" offset="0x8"/>
  <register offset="0x0"/>
  <register name="BADNUM" offset="0x1G"/>
  <register name="WIDE" offset="0x1c"><field name="F" lsb="30" width="4"/></register>
  <register name="CMD" command="modify"/>
  <register name="GOOD" offset="0x4"/>
</register_set>
<register_set><register name="LOST"/></register_set>
<register_set name="BADVALID" valid="x"><register name="LOST"/></register_set>
<register_set name="T"><register name="AFTER" value="1"/></register_set>
</trace_source>)");
  std::string errors;
  std::vector<qel::RegSet> sets = readSets(path, errors);
  ASSERT_EQ(sets.size(), 2u);
  // A register read before one that is left out keeps its command.
  EXPECT_EQ(sets[0].to_str(),
            "RegSet S (2 command(s))\n  write EARLY @0x8 = 0x00000000\n  write GOOD @0x4 = "
            "0x00000000");
  EXPECT_EQ(sets[1].to_str(), "RegSet T (1 command(s))\n  write AFTER @0x0 = 0x00000001");
  EXPECT_EQ(errors,
            path + ":3: register left out: no name\n" + path +
                ":4: register \"BADNUM\" left out: offset \"0x1G\" is not a number from 0 to "
                "0xFFFFFFFFFFFFFFFF\n" +
                path + ":5: register \"WIDE\" left out: field \"F\" does not fit in 32 bits\n" +
                path +
                ":6: register \"CMD\" left out: command \"modify\" is neither write nor read\n" +
                path + ":9: register_set left out: no name\n" + path +
                ":10: register_set \"BADVALID\" left out: valid \"x\" is not a number from 0 to "
                "0xFFFFFFFF\n");
}

TEST(RegSetXmlTest, OneReadingReportsAHundredLeftOutEntriesThenCountsTheRest) {
  struct Case {
    int badRegisters;  // one a line, from line 3 on
    bool badSet;       // a set without a name after them, which counts like a register
    const char* summary;
  };
  const Case cases[] = {
      {99, true, nullptr},
      {100, false, nullptr},
      {100, true, ": 1 more entry left out\n"},
      {150, false, ": 50 more entries left out\n"},
  };
  pmc_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.badRegisters) + (c.badSet ? " and a set" : ""));
    std::string xml = "<trace_source name=\"pmc\">\n<register_set name=\"S\">\n";
    for (int i = 0; i < c.badRegisters; ++i) xml += "<register name=\"B\" value=\"x\"/>\n";
    xml += "<register name=\"GOOD\"/></register_set>\n";
    if (c.badSet) xml += "<register_set/>\n";
    const std::string path = dir.write("pmc.xml", xml + "</trace_source>");

    std::string expected;
    for (int i = 0; i < c.badRegisters && i < 100; ++i) {
      expected += path + ":" + std::to_string(i + 3) +
                  ": register \"B\" left out: value \"x\" is not a number from 0 to 0xFFFFFFFF\n";
    }
    if (c.badSet && c.badRegisters < 100) {
      expected +=
          path + ":" + std::to_string(c.badRegisters + 4) + ": register_set left out: no name\n";
    }
    if (c.summary != nullptr) expected += path + c.summary;
    for (int reading = 0; reading < 2; ++reading) {  // each call counts afresh
      SCOPED_TRACE(reading);
      std::string errors;
      std::vector<qel::RegSet> sets = readSets(path, errors);
      EXPECT_EQ(errors, expected);
      ASSERT_EQ(sets.size(), 1u);
      EXPECT_EQ(sets[0].to_str(), "RegSet S (1 command(s))\n  write GOOD @0x0 = 0x00000000");
    }
  }
}

TEST(RegSetXmlTest, EachOfManySetsHoldsItsOwnRegistersInOrder) {
  // Twelve sets of one to four registers, the fifth without a name and so left out with its
  // registers: far more elements than a small file has.
  std::string xml = "<trace_source name=\"pmc\">\n";
  std::vector<std::string> expected;
  for (int set = 0; set < 12; ++set) {
    const std::string setName = "S" + std::to_string(set);
    xml += set == 4 ? "<register_set>" : "<register_set name=\"" + setName + "\">";
    // The sizes run 1, 2, 3, 4 and then start over, so neighbouring sets differ in length and a
    // register that landed in the wrong set would change a count. Register numbers stay below 4,
    // so the decimal text used for an offset equals its hex form.
    const int registers = 1 + set % 4;
    std::string text = "RegSet " + setName + " (" + std::to_string(registers) + " command(s))";
    for (int reg = 0; reg < registers; ++reg) {
      const std::string regName = setName + "R" + std::to_string(reg);
      xml += "<register name=\"" + regName + "\" offset=\"" + std::to_string(reg) + "\"/>";
      text += "\n  write " + regName + " @0x" + std::to_string(reg) + " = 0x00000000";
    }
    xml += "</register_set>\n";
    // The set left out gets no entry, so eleven texts are expected and from index 4 on the index
    // is one less than the number in the set's name.
    if (set != 4) expected.push_back(text);
  }
  pmc_test::TempDir dir;
  std::string errors;
  std::vector<qel::RegSet> sets = readSets(dir.write("pmc.xml", xml + "</trace_source>"), errors);
  EXPECT_NE(errors.find(":6: register_set left out: no name"), std::string::npos) << errors;
  ASSERT_EQ(sets.size(), expected.size());
  for (std::size_t i = 0; i < sets.size(); ++i) EXPECT_EQ(sets[i].to_str(), expected[i]);
}

TEST(RegSetXmlTest, SetsAreAlsoAppendedToAGivenList) {
  pmc_test::TempDir dir;
  qel::XmlParser parser;
  ASSERT_TRUE(parser.Open(dir.write("pmc.xml", R"(<trace_source name="pmc">
  <register_set name="A"><register name="R"/></register_set>
  <register_set name="B"/>
</trace_source>)")));
  // The list starts with an element of its own, which shows that reading adds at the end and does
  // not clear or replace what is there.
  std::vector<qel::RegSet> sets(1, qel::RegSet("EARLIER"));
  std::vector<qel::RegSet> read = qel::RegSet::getRegSets(parser.top_node(), &sets);
  // The returned vector holds just the two sets that were read, while the given list holds those
  // two after the earlier one.
  ASSERT_EQ(read.size(), 2u);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0].name(), "EARLIER");
  EXPECT_EQ(sets[1].to_str(), read[0].to_str());
  EXPECT_EQ(sets[2].name(), "B");
  // An empty node has no children to read, so the result is an empty list; the null list pointer
  // means that nothing is appended anywhere.
  EXPECT_TRUE(qel::RegSet::getRegSets(pugi::xml_node(), nullptr).empty());
}

TEST(RegSetXmlTest, ACopyOfASetHasItsOwnCommandList) {
  pmc_test::TempDir dir;
  std::string errors;
  std::vector<qel::RegSet> sets = readSets(dir.write("pmc.xml", R"(<trace_source name="pmc">
  <register_set name="A"><register name="R" value="7"/></register_set>
</trace_source>)"),
                                           errors);
  ASSERT_EQ(sets.size(), 1u);
  // The copy takes over the name and the commands but has a separate list, so clearing it and
  // adding another command must leave the original with its write of R.
  qel::RegSet copy(sets[0]);
  copy.clearCmds();
  qel::Register extra("X", 0x8, false);
  copy.addRead(extra);
  EXPECT_EQ(sets[0].to_str(), "RegSet A (1 command(s))\n  write R @0x0 = 0x00000007");
  EXPECT_EQ(copy.to_str(), "RegSet A (1 command(s))\n  read X @0x8 = 0x00000000");
  EXPECT_EQ(copy.cmds.front().reg(), &extra);  // the command names that very register
}

// The clone must take over the values as they are at the moment of the call, and two commands that
// share a register must still share one after copying.
TEST(RegSetTest, ACloneIsASnapshotWithCopiesOfItsRegisters) {
  qel::TargetConfig target;
  target.setRegister("R", 0x77);
  std::unique_ptr<qel::CfgTask> clone;
  {
    // The inner scope ends the lives of the registers and the set before the clone is examined. A
    // clone that kept pointers to the original registers would be left with dangling ones.
    qel::Register reg("R", 0x10, false);
    reg.value(5);
    qel::Register other("Q", 0x14, false);
    other.value(6);
    qel::RegSet set("S");
    set.description("set S");
    set.attrs("kind", "registers");
    set.valid = 2;
    set.addRead(reg);
    set.addWrite(reg);
    set.addWrite(other);
    // clone() hands over an object that the caller owns, hence the unique_ptr. The values 5 and 6
    // are captured here; the later 9s, the cleared list and the new description must not show in
    // the clone.
    clone.reset(set.clone());
    reg.value(9);
    other.value(9);
    set.clearCmds();
    set.description("changed");
  }  // the set and its registers are gone; the clone does not notice
  auto* snapshot = dynamic_cast<qel::RegSet*>(clone.get());
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->to_str(),
            "RegSet S (3 command(s))\n  read R @0x10 = 0x00000005\n  write R @0x10 = 0x00000005\n"
            "  write Q @0x14 = 0x00000006");
  EXPECT_EQ(snapshot->description(), "set S");
  EXPECT_EQ(snapshot->attr("kind"), "registers");
  // The number is kept as given and not reduced to 0 or 1, and configure below accepts it, as 2 is
  // not 0.
  EXPECT_EQ(snapshot->valid, 2u);

  // The read and the write of R meet in one copy: what is read is what is written back.
  std::string message;
  // Reading R stores 0x77 in the copied register, and the write that follows sends that same
  // register. With a separate copy for each command, the write would send the old 5. Q is not read
  // first, so its captured 6 is sent.
  ASSERT_TRUE(target.configure(snapshot, &message));
  EXPECT_EQ(message, "read R = 0x00000077\nwrite R = 0x00000077\nwrite Q = 0x00000006\n");
}

TEST(RegisterTest, SetFieldCutsTheValueToTheFieldAndRefusesAnUnknownField) {
  struct Case {
    unsigned int lsb;
    unsigned int width;
    unsigned int fieldValue;
    unsigned int registerValue;  // from 0x80000001
  };
  // The starting value has bits 31 and 0 set, so damage to neighbouring bits would show. For lsb 4
  // and width 3, 0xFF is cut to 7 and shifted to 0x70, giving 0x80000071. For the single bit at
  // 20, 5 leaves 1 but 2 leaves 0, since only the lowest bit counts. The last two cases clear one
  // end bit each.
  const Case cases[] = {
      {4, 3, 0xFF, 0x80000071}, {4, 3, 5, 0x80000051},           {20, 1, 5, 0x80100001},
      {20, 1, 2, 0x80000001},   {20, 1, 0xFFFFFFFF, 0x80100001}, {0, 32, 0x12345678, 0x12345678},
      {31, 1, 0, 0x00000001},   {0, 1, 0, 0x80000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lsb " + std::to_string(c.lsb) + " width " + std::to_string(c.width) + " value " +
                 std::to_string(c.fieldValue));
    qel::Register reg("R", 0, false);
    reg.addField(qel::RegField("F", c.lsb, c.width));
    reg.value(0x80000001);
    ASSERT_TRUE(reg.setField("F", c.fieldValue));
    EXPECT_EQ(reg.value(), c.registerValue);
    // The field's value is derived from the register: in the first case 0x80000071 & 0x70 is 0x70,
    // and shifted right by 4 that is 7.
    EXPECT_EQ(reg.getField("F")->value(), (c.registerValue & reg.getField("F")->mask()) >> c.lsb);
    EXPECT_FALSE(reg.setField("G", 1));
    // Field names are matched with their case, so f does not find F. Both refused calls must leave
    // the register as it was.
    EXPECT_FALSE(reg.setField("f", 1));
    EXPECT_EQ(reg.value(), c.registerValue);
    EXPECT_EQ(reg.getField("G"), nullptr);
  }
}

// With true, the mask starts at 0 and each added field puts in its own bits: A gives 0x2 and B
// gives 0xF00, together 0xF02. With false, the mask starts with all bits set and adding a field
// does not narrow it.
TEST(RegisterTest, ARegisterBuiltForReadModifyWriteMasksItsFields) {
  qel::Register rmw("R", 0x40, true);
  EXPECT_EQ(rmw.rmwMask, 0u);
  rmw.addField(qel::RegField("A", 1, 1));
  rmw.addField(qel::RegField("B", 8, 4));
  EXPECT_EQ(rmw.rmwMask, 0x00000F02u);
  qel::Register whole("W", 0x40, false);
  whole.addField(qel::RegField("A", 1, 1));
  EXPECT_EQ(whole.rmwMask, 0xFFFFFFFFu);
}

TEST(XmlParserTest, OpensOnlyFilesThatParseAndAcceptsBackslashes) {
  pmc_test::TempDir dir;
  const std::string path = dir.write("sub/pmc.xml", R"(<trace_source name="pmc"/>)");
  // The root element is never closed, so this file can be read but does not parse.
  const std::string broken = dir.write("broken.xml", "<trace_source name=\"pmc\">");
  qel::XmlParser parser;
  EXPECT_FALSE(parser.Open((dir.path() / "missing.xml").string()));
  // After a failed open the top node is empty and its name is an empty string, so callers can ask
  // for it without a check.
  EXPECT_EQ(std::string(parser.top_node().name()), "");
  EXPECT_FALSE(parser.Open(broken));
  EXPECT_EQ(std::string(parser.top_node().name()), "");
#if !defined(_WIN32)
  // Outside Windows a backslash is an ordinary character in a file name, so this path opens only
  // if the parser turns backslashes into slashes itself.
  std::string windowsStyle = path;
  for (char& c : windowsStyle) c = c == '/' ? '\\' : c;
  ASSERT_TRUE(parser.Open(windowsStyle));
#else
  ASSERT_TRUE(parser.Open(path));
#endif
  pugi::xml_node top = parser.top_node();
  EXPECT_EQ(std::string(top.name()), "trace_source");
  EXPECT_EQ(qel::XmlParser::getAttribute(top, "name"), "pmc");
  // A missing attribute reads as an empty string, so this result alone does not tell it from one
  // that is present but empty.
  EXPECT_EQ(qel::XmlParser::getAttribute(top, "missing"), "");
}
}  // namespace
