// What the stand-in host gives a check of the configuration files: the register-set reader's
// reports through an installed sink, with what it ignored, and the paths a collateral lookup
// examines.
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
// Installs a sink that keeps every report as "LINE: TEXT" (file checked to be `file`), for the
// life of the object.
class ReportRecorder {
 public:
  explicit ReportRecorder(std::string file) : file(std::move(file)) {
    qel::setReportSink([this](qel::ReportLevel level, const std::string& reportFile,
                              std::size_t line, const std::string& text) {
      EXPECT_EQ(level, qel::ReportLevel::warning);
      EXPECT_EQ(reportFile, this->file);
      reports.push_back(std::to_string(line) + ": " + text);
    });
  }
  ~ReportRecorder() { qel::setReportSink(nullptr); }
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  std::string file;
  std::vector<std::string> reports;
};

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

TEST(ReportSinkTest, TakesTheReportsAndHearsOfWhatTheReaderIgnored) {
  pmc_test::TempDir dir;
  const std::string path = dir.write("pmc.xml", misspelt);
  {
    ReportRecorder recorder(path);
    std::string errors;
    EXPECT_EQ(readSets(path, errors), 1u);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(recorder.reports,
              (std::vector<std::string>{
                  "8: register left out: no name",
                  "11: register_set left out: no name",
                  "2: attribute \"vaild\" of \"register_set\" is ignored (did you mean \"valid\"?)",
                  "3: attribute \"rmw_msk\" of \"register\" is ignored (did you mean "
                  "\"rmw_mask\"?)",
                  "4: attribute \"widht\" of \"field\" is ignored (did you mean \"width\"?)",
                  "4: element \"sub\" is ignored",
                  "5: element \"feild\" is ignored",
                  "7: element \"regsiter\" is ignored",
                  "9: text in \"register\" is ignored",
              }));
  }
  // Without a sink the reports of left-out entries go to stderr as ever, and nothing else does.
  std::string errors;
  EXPECT_EQ(readSets(path, errors), 1u);
  EXPECT_EQ(errors, path + ":8: register left out: no name\n" + path +
                        ":11: register_set left out: no name\n");
}

TEST(ReportSinkTest, EachKindOfReportIsCappedAtOneHundredAndCounted) {
  struct Case {
    const char* entry;  // repeated inside one register set
    const char* summary;
  };
  const Case cases[] = {
      {"<register offset=\"1\"/>", "0: 50 more entries left out"},
      {"<regsiter/>", "0: 50 more ignored parts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string xml = "<trace_source name=\"pmc\"><register_set name=\"S\">\n";
    for (int i = 0; i < 150; ++i) xml += std::string(c.entry) + "\n";
    xml += "</register_set></trace_source>\n";
    pmc_test::TempDir dir;
    const std::string path = dir.write("pmc.xml", xml);
    ReportRecorder recorder(path);
    std::string errors;
    readSets(path, errors);
    ASSERT_EQ(recorder.reports.size(), 101u);
    EXPECT_EQ(recorder.reports[0].rfind("2: ", 0), 0u) << recorder.reports[0];
    EXPECT_EQ(recorder.reports[99].rfind("101: ", 0), 0u) << recorder.reports[99];
    EXPECT_EQ(recorder.reports[100], c.summary);
  }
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
