// The stand-in host's XML reader: what it refuses to open, and where it says a node sits, in one
// thread and in many.
#include "host/xml_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "host/reg_set.h"
#include "support/temp_dir.h"
#include "support/thread_runner.h"

namespace {
#if !defined(_WIN32)
TEST(XmlParserTest, RefusesWhatIsNotARegularFileAtOnceEvenWhenSwappedForOne) {
  pmc_test::TempDir dir;
  const std::string path = dir.write("pmc.xml", R"(<trace_source name="pmc"/>)");
  qel::XmlParser parser;
  ASSERT_TRUE(parser.Open(path));

  // The file that was read a moment ago is now a pipe that nobody writes to: opening it to read
  // would wait for a writer forever, and reading it would never end.
  std::error_code error;
  std::filesystem::remove(path, error);
  ASSERT_FALSE(error);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::string directory = (dir.path() / "sub").string();
  std::filesystem::create_directories(directory);

  for (const std::string& refused : {path, directory, std::string("/dev/zero")}) {
    SCOPED_TRACE(refused);
    ASSERT_TRUE(parser.Open(dir.write("good.xml", R"(<trace_source name="pmc"/>)")));
    EXPECT_FALSE(parser.Open(refused));
    EXPECT_EQ(std::string(parser.top_node().name()), "");  // the earlier document is gone too
  }
}
#endif

// A file of `lineCount` lines ending with `newline`: one register set, with a malformed register
// named "L<n>" on each line n of `badLines`, every other line empty.
std::string makeLongFile(int lineCount, const std::vector<int>& badLines, const char* newline) {
  std::vector<std::string> lines(static_cast<std::size_t>(lineCount));
  for (const int line : badLines) {
    lines[static_cast<std::size_t>(line - 1)] =
        "<register name=\"L" + std::to_string(line) + "\" value=\"x\"/>";
  }
  lines.front() = R"(<trace_source name="pmc"><register_set name="S">)" + lines.front();
  lines.back() += "</register_set></trace_source>";
  std::string text;
  for (const std::string& line : lines) text += line + newline;
  return text;
}

TEST(XmlParserTest, ReportsTheLineOfEveryEntryOfALongFile) {
  const int lineCount = 20000;
  const std::vector<int> badLines = {1, 2, 9999, 10000, 10001, 19999, lineCount};
  pmc_test::TempDir dir;
  for (const char* newline : {"\n", "\r\n"}) {
    SCOPED_TRACE(newline[0] == '\r' ? "CRLF" : "LF");
    const std::string path = dir.write("long.xml", makeLongFile(lineCount, badLines, newline));
    qel::XmlParser parser;
    ASSERT_TRUE(parser.Open(path));
    testing::internal::CaptureStderr();
    const std::vector<qel::RegSet> sets = qel::RegSet::getRegSets(parser.top_node(), nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(sets.size(), 1u);
    std::string expected;
    for (const int line : badLines) {
      expected += path + ":" + std::to_string(line) + ": register \"L" + std::to_string(line) +
                  "\" left out: value \"x\" is not a number from 0 to 0xFFFFFFFF\n";
    }
    EXPECT_EQ(errors, expected);
    const pugi::xml_node set = parser.top_node().child("register_set");
    EXPECT_EQ(qel::XmlParser::describeLocation(set), path + ":1");
    EXPECT_EQ(qel::XmlParser::describeLocation(set.last_child()),
              path + ":" + std::to_string(lineCount));
  }
}

TEST(XmlParserTest, NodesOfDocumentsNoParserHoldsHaveNoFile) {
  pugi::xml_document foreign;
  ASSERT_TRUE(foreign.load_string("<trace_source>\n<register_set/></trace_source>"));
  EXPECT_EQ(qel::XmlParser::describeLocation(foreign.document_element().first_child()), "<xml>");
  EXPECT_EQ(qel::XmlParser::describeFile(foreign.document_element()), "<xml>");
  EXPECT_EQ(qel::XmlParser::describeLocation(pugi::xml_node()), "<xml>");

  pmc_test::TempDir dir;
  const std::string path = dir.write("pmc.xml", "\n<trace_source/>");
  qel::XmlParser parser;
  ASSERT_TRUE(parser.Open(path));
  EXPECT_EQ(qel::XmlParser::describeLocation(parser.top_node()), path + ":2");
  EXPECT_EQ(qel::XmlParser::describeFile(parser.top_node()), path);
}

TEST(XmlParserTest, ParsersInManyThreadsOpenCloseAndDescribeAtOnce) {
  const std::size_t threadCount = 8;
  pmc_test::TempDir dir;
  std::vector<std::string> paths;
  for (std::size_t t = 0; t < threadCount; ++t) {
    // Thread t's root element is on line t + 1, its register set on the line after.
    paths.push_back(dir.write("t" + std::to_string(t) + ".xml",
                              std::string(t, '\n') +
                                  "<trace_source name=\"pmc\">\n<register_set name=\"S\"/>\n"
                                  "</trace_source>\n"));
  }
  const auto location = [&](std::size_t t, std::size_t line) {
    return paths[t] + ":" + std::to_string(line);
  };
  std::vector<int> right(threadCount, 0);
  pmc_test::runThreads(static_cast<int>(threadCount), [&](int index) {
    const std::size_t t = static_cast<std::size_t>(index);
    const std::size_t next = (t + 1) % threadCount;
    qel::XmlParser kept;  // stays open while the others come and go
    bool ok = kept.Open(paths[t]);
    for (int round = 0; round < 200 && ok; ++round) {
      qel::XmlParser parser;
      qel::XmlParser neighbour;
      ok =
          parser.Open(paths[t]) && neighbour.Open(paths[next]) &&
          qel::XmlParser::describeLocation(parser.top_node().first_child()) == location(t, t + 2) &&
          qel::XmlParser::describeLocation(neighbour.top_node()) == location(next, next + 1) &&
          qel::XmlParser::describeLocation(kept.top_node().first_child()) == location(t, t + 2);
    }
    right[t] = ok ? 1 : 0;
  });
  EXPECT_EQ(right, std::vector<int>(threadCount, 1));
}
}  // namespace
