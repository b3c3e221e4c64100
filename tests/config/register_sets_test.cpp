// The check's verdict on register-set entries against what the host's reader (the stand-in's)
// takes and leaves out: the same registers taken, and a report for every entry left out.
#include "config/register_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/file_diagnostics.h"
#include "config/source_file.h"
#include "config/xml_file.h"
#include "host/reg_set.h"
#include "host/xml_parser.h"
#include "support/temp_dir.h"

namespace {
using pmc_cfg_api::config::Diagnostic;
using pmc_cfg_api::config::DiagnosticKind;

// A register as "SET/REGISTER(FIELD,FIELD)".
std::string describe(const std::string& set, const std::string& name,
                     const std::vector<std::string>& fields) {
  std::string text = set + "/" + name + "(";
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : ",") + fields[i];
  return text + ")";
}

// The number of sets and the registers the host takes from the file at `path`, and whether it
// left anything out.
std::vector<std::string> hostRegisters(const std::string& path, bool& leftOut) {
  qel::XmlParser parser;
  EXPECT_TRUE(parser.Open(path));
  testing::internal::CaptureStderr();
  const std::vector<qel::RegSet> sets = qel::RegSet::getRegSets(parser.top_node(), nullptr);
  leftOut = !testing::internal::GetCapturedStderr().empty();
  std::vector<std::string> registers{"sets: " + std::to_string(sets.size())};
  for (const qel::RegSet& set : sets) {
    for (const qel::RegCommand& command : set.cmds) {
      std::vector<std::string> fields;
      for (const qel::RegField& field : command.reg()->fields()) fields.push_back(field.name());
      registers.push_back(describe(set.name(), command.reg()->name(), fields));
    }
  }
  return registers;
}

// The same as the check finds them, and whether it reports an entry left out.
std::vector<std::string> checkedRegisters(const std::string& path, bool& leftOut) {
  pmc_cfg_api::config::XmlFile file;
  file.load(path);
  EXPECT_TRUE(file.parsed());
  pmc_cfg_api::config::DiagnosticLog log;
  std::vector<Diagnostic> diagnostics;
  pmc_cfg_api::config::FileDiagnostics reading(file, path, log, diagnostics);
  const pmc_cfg_api::config::SourceFile source = pmc_cfg_api::config::readSourceFile(reading);
  leftOut = false;
  for (const Diagnostic& diagnostic : diagnostics) {
    leftOut = leftOut || diagnostic.kind == DiagnosticKind::entryLeftOut;
  }
  std::vector<std::string> registers{"sets: " + std::to_string(source.registerSets.sets)};
  for (const pmc_cfg_api::CheckedRegister& reg : source.registerSets.registers) {
    registers.push_back(describe(reg.set, reg.name, reg.fields));
  }
  return registers;
}

TEST(RegisterSetVerdictTest, TheCheckTakesAndLeavesOutWhatTheHostDoes) {
  const char* const entries[] = {
      // Sets.
      R"(<register_set name="S"><register name="R"/></register_set>)",
      R"(<register_set><register name="R"/></register_set>)",
      R"(<register_set name=""><register name="R"/></register_set>)",
      R"(<register_set name="S" valid="0"><register name="R"/></register_set>)",
      R"(<register_set name="S" valid="0xFFFFFFFF"/>)",
      R"(<register_set name="S" valid="0x100000000"><register name="R"/></register_set>)",
      R"(<register_set name="S" valid="yes"/>)",
      R"(<register_set name="S" valid=" 1"/>)",
      R"(<register_set name="S" valid="+1"/>)",
      R"(<register_set name="S" valid=""/>)",
      R"(<register_set name="S" vaild="x"><register name="R"/></register_set>)",
      // Registers.
      R"(<register_set name="S"><register offset="1"/><register name="B"/></register_set>)",
      R"(<register_set name="S"><register name="R" offset="0xFFFFFFFFFFFFFFFF"/></register_set>)",
      R"(<register_set name="S"><register name="R" offset="18446744073709551616"/></register_set>)",
      R"(<register_set name="S"><register name="R" offset="0x"/></register_set>)",
      R"(<register_set name="S"><register name="R" offset="0X1f"/></register_set>)",
      R"(<register_set name="S"><register name="R" value="4294967295"/></register_set>)",
      R"(<register_set name="S"><register name="R" value="4294967296"/></register_set>)",
      R"(<register_set name="S"><register name="R" rmw_mask="-1"/></register_set>)",
      R"(<register_set name="S"><register name="R" command="read"/></register_set>)",
      R"(<register_set name="S"><register name="R" command="Write"/></register_set>)",
      R"(<register_set name="S"><register name="R" command=""/></register_set>)",
      R"(<register_set name="S"><regster name="R"/></register_set>)",
      // Fields.
      R"(<register_set name="S"><register name="R"><field name="F" lsb="31"/></register></register_set>)",
      R"(<register_set name="S"><register name="R"><field name="F" lsb="32"/></register></register_set>)",
      R"(<register_set name="S"><register name="R"><field name="F"/></register></register_set>)",
      R"(<register_set name="S"><register name="R"><field lsb="1"/></register></register_set>)",
      R"(<register_set name="S"><register name="R"><field name="F" lsb="0" width="32"/></register></register_set>)",
      R"(<register_set name="S"><register name="R"><field name="F" lsb="1" width="32"/></register></register_set>)",
      R"(<register_set name="S"><register name="R"><field name="F" lsb="1" width="0"/></register></register_set>)",
      R"(<register_set name="S"><register name="R"><field name="F" lsb="1" width="33"/></register></register_set>)",
      R"(<register_set name="S"><register name="R"><field name="F" lsb="1"/><field name="G" lsb="x"/></register><register name="T"/></register_set>)",
      R"(<register_set name="S"><register name="R"><feild name="F" lsb="x"/></register></register_set>)",
  };
  pmc_test::TempDir dir;
  for (const char* entry : entries) {
    SCOPED_TRACE(entry);
    const std::string path = dir.write(
        "pmc.xml", std::string("<trace_source name=\"pmc\">") + entry + "</trace_source>");
    bool hostLeftOut = false;
    bool checkLeftOut = false;
    const std::vector<std::string> taken = hostRegisters(path, hostLeftOut);
    EXPECT_EQ(checkedRegisters(path, checkLeftOut), taken);
    EXPECT_EQ(checkLeftOut, hostLeftOut);
  }
}
}  // namespace
