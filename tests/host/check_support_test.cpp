// What the stand-in host tells of the configuration files it reads: the register-set reader's
// reports of the entries it leaves out, and the paths a collateral lookup examines.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/collateral_manager.h"
#include "host/reg_set.h"
#include "host/xml_parser.h"
#include "support/temp_dir.h"

namespace {
// Reads the register sets of the file at `path`; `errors` receives what went to stderr.
std::size_t readSets(const std::string& path, std::string& errors) {
  qel::XmlParser parser;
  EXPECT_TRUE(parser.Open(path));
  testing::internal::CaptureStderr();
  const std::size_t count = qel::RegSet::getRegSets(parser.top_node(), nullptr).size();
  errors = testing::internal::GetCapturedStderr();
  return count;
}

constexpr const char* misspelt = R"(<trace_source name="pmc" anything="goes">
  <register_set name="PMC_MMIO" vaild="1" note:x="1">
    <register name="PMC_CFG" offset="0x18" rmw_msk="0x2">
      <field name="EN_DBG_MSG" lsb="20" widht="1"><sub/></field>
      <feild name="X" lsb="1"/>
    </register>
    <regsiter name="Y"/>
    <register offset="0x1c" typo="left out with its register"/>
    <register name="T" offset="0x20">0x100</register>
  </register_set>
  <register_set valid="1" typo="left out with its set"><regsiter/></register_set>
  <other name="not the reader's"/>
</trace_source>
)";

TEST(LeftOutReportTest, NamesEachEntryLeftOutOnStderrAndNothingElse) {
  pmc_test::TempDir dir;
  const std::string path = dir.write("pmc.xml", misspelt);
  std::string errors;
  EXPECT_EQ(readSets(path, errors), 1u);
  EXPECT_EQ(errors, path + ":8: register left out: no name\n" + path +
                        ":11: register_set left out: no name\n");
}

TEST(LeftOutReportTest, IsCappedAtOneHundredAndCounted) {
  std::string xml = "<trace_source name=\"pmc\"><register_set name=\"S\">\n";
  for (int i = 0; i < 150; ++i) xml += "<register offset=\"1\"/>\n";
  xml += "</register_set></trace_source>\n";
  pmc_test::TempDir dir;
  const std::string path = dir.write("pmc.xml", xml);
  std::string errors;
  readSets(path, errors);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < errors.size(); start = end + 1) {
    end = errors.find('\n', start);
    lines.push_back(errors.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 101u) << errors;
  EXPECT_EQ(lines[0], path + ":2: register left out: no name");
  EXPECT_EQ(lines[99], path + ":101: register left out: no name");
  EXPECT_EQ(lines[100], path + ": 50 more entries left out");
}

TEST(CollateralCandidatesTest, ListsWhatALookupExaminesInItsOrder) {
  pmc_test::TempDir dir;
  const std::string root = dir.path().string();
  ASSERT_FALSE(dir.write("t/v/x.xml", "").empty());
  const QEL::SHARED::CollateralManager manager(root, false, {"t", "v", "s", "l"});
  // The path of x.xml in the folders `components` below the root, as the manager joins them.
  const auto at = [&](std::initializer_list<const char*> components) {
    std::filesystem::path path = dir.path();
    for (const char* component : components) path /= component;
    return (path / "x.xml").string();
  };
  const std::vector<std::string> candidates = manager.getCandidatePaths("x.xml");
  EXPECT_EQ(candidates, (std::vector<std::string>{at({"t", "v", "s", "l"}), at({"t", "v", "s"}),
                                                  at({"t", "v"}), at({"t"}), at({})}));
  // The lookup finds exactly the candidates that exist.
  std::vector<QEL::SHARED::CollateralItem> items;
  manager.getItemsWithDefaults(items, "x.xml", true, false, 0, false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, at({"t", "v"}));

  // Empty components give each directory once; an empty name has no candidates.
  EXPECT_EQ(manager.getCandidatePaths({"t", "", "s", ""}, "x.xml"),
            (std::vector<std::string>{at({"t", "s"}), at({"t"}), at({})}));
  EXPECT_TRUE(manager.getCandidatePaths("").empty());
}
}  // namespace
