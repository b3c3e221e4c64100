// The sure fixes of `check --fix` on small files: the bytes each file holds afterwards, the fixes
// that are left alone, and files that cannot be rewritten.

#include "tools/check/fix_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "report/positions.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {
using pmc_harness::AppliedFix;
using pmc_harness::CheckProblem;
using pmc_harness::CheckReport;
using pmc_harness::fixFiles;
using pmc_harness::FixOptions;
using pmc_harness::FixResult;
namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The edit that makes the `length` bytes at `line`:`column` of `text` `suggestion`, as the check
// records it; at the text's end when the text has no such place.
pmc_cfg_api::Edit editAt(const std::string& text, std::size_t line, std::size_t column,
                         std::size_t length, const std::string& suggestion) {
  const pmc_cfg_api::TextPlaces places(text);
  std::size_t offset = places.offsetOf(line, column);
  if (offset == std::string::npos) offset = text.size();
  return {places.rangeOf(offset, std::min(offset + length, text.size())), suggestion};
}

// A problem of `file` at `line`:`column` whose one suggestion replaces `replaces`, with the
// edits the check made of it when the file was read: there, and for an element at its end tag's
// name at `endLine`:`endColumn` (0 for none).
CheckProblem problemAt(const std::string& file, std::size_t line, std::size_t column,
                       const std::string& replaces, const std::string& suggestion,
                       const std::string& rule, std::size_t endLine = 0,
                       std::size_t endColumn = 0) {
  CheckProblem problem;
  problem.file = file;
  problem.line = line;
  problem.column = column;
  problem.text = "\"" + replaces + "\" is ignored";
  problem.rule = rule;
  problem.suggestion = suggestion;
  problem.replaces = replaces;
  const std::string text = bytesOf(file);
  problem.fix.push_back(editAt(text, line, column, replaces.size(), suggestion));
  problem.range = problem.fix.front().range;
  if (endLine != 0)
    problem.fix.push_back(editAt(text, endLine, endColumn, replaces.size(), suggestion));
  return problem;
}

// The names in `folder`.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.insert(entry->path().filename().string());
  }
  return names;
}

TEST(FixFilesTest, ChangesOnlyTheBytesOfEachSureFix) {
  struct Fix {
    std::size_t line;
    std::size_t column;
    const char* replaces;
    const char* suggestion;
    const char* rule;
    std::size_t endLine = 0;  // of an element's end tag, 0 for none
    std::size_t endColumn = 0;
  };
  struct Case {
    const char* what;
    std::string before;
    std::vector<Fix> fixes;
    std::string after;
    std::size_t applied;
    std::size_t notApplied;
  };
  const Case cases[] = {
      {"an attribute",
       "<register_set name=\"S\">\n  <register name=\"R\" offset=\"0x0\" rmw_msk=\"0x1\"/>\n"
       "</register_set>\n",
       {{2, 35, "rmw_msk", "rmw_mask", "PMC702"}},
       "<register_set name=\"S\">\n  <register name=\"R\" offset=\"0x0\" rmw_mask=\"0x1\"/>\n"
       "</register_set>\n",
       1,
       0},
      {"an element, its end tag past nested ones of its name, a comment, CDATA, a processing "
       "instruction and a quoted '/>'; one that closes itself",
       "<register name=\"R\">\n"
       "  <feild name=\"A\" note=\"a/>b\"><feild/><feild>x</feild>\n"
       "    <!-- > </feild> --><![CDATA[>\n</feild>]]><?pi > </feild> ?></feild>\n"
       "  <feild name=\"B\"/>\n"
       "</register>",
       {{2, 4, "feild", "field", "PMC701", 4, 32}, {5, 4, "feild", "field", "PMC701"}},
       "<register name=\"R\">\n"
       "  <field name=\"A\" note=\"a/>b\"><feild/><feild>x</feild>\n"
       "    <!-- > </feild> --><![CDATA[>\n</feild>]]><?pi > </feild> ?></field>\n"
       "  <field name=\"B\"/>\n"
       "</register>",
       2,
       0},
      {"a value",
       "<script command=\"wrte\" file=\"a.py\"/>",
       {{1, 18, "wrte", "write", "PMC602"}},
       "<script command=\"write\" file=\"a.py\"/>",
       1,
       0},
      {"a case change, the top element with its end tag",
       "<Trace_source name=\"pmc\">\n  <Config name=\"x\" value=\"1\"/>\n</Trace_source>\n",
       {{1, 2, "Trace_source", "trace_source", "PMC301", 3, 3},
        {2, 4, "Config", "config", "PMC701"}},
       "<trace_source name=\"pmc\">\n  <config name=\"x\" value=\"1\"/>\n</trace_source>\n",
       2,
       0},
      {"CRLF line ends and a byte order mark",
       "\xEF\xBB\xBF<a rmw_msk=\"1\">\r\n<feild/>\r\n\r\n  <b rmw_msk=\"2\"/></a>\r\n",
       {{1, 4, "rmw_msk", "rmw_mask", "PMC702"},
        {2, 2, "feild", "field", "PMC701"},
        {4, 6, "rmw_msk", "rmw_mask", "PMC702"}},
       "\xEF\xBB\xBF<a rmw_mask=\"1\">\r\n<field/>\r\n\r\n  <b rmw_mask=\"2\"/></a>\r\n",
       3,
       0},
      {"lone CR line ends",
       "<a>\r<b rmw_msk=\"1\"/>\r</a>",
       {{2, 4, "rmw_msk", "rmw_mask", "PMC702"}},
       "<a>\r<b rmw_mask=\"1\"/>\r</a>",
       1,
       0},
      {"multibyte characters before the name on its line",
       "<field name=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\" rmw_msk=\"1\"/>",
       {{1, 19, "rmw_msk", "rmw_mask", "PMC702"}},
       "<field name=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\" rmw_mask=\"1\"/>",
       1,
       0},
      {"two fixes on one line, the later listed first",
       "<r><feild rmw_msk=\"1\">2</feild></r>",
       {{1, 11, "rmw_msk", "rmw_mask", "PMC702"}, {1, 5, "feild", "field", "PMC701", 1, 26}},
       "<r><field rmw_mask=\"1\">2</field></r>",
       2,
       0},
      {"the same fix listed twice is made once",
       "<a rmw_msk=\"1\"/>",
       {{1, 4, "rmw_msk", "rmw_mask", "PMC702"}, {1, 4, "rmw_msk", "rmw_mask", "PMC702"}},
       "<a rmw_mask=\"1\"/>",
       1,
       0},
      {"stale positions: other text, part of a longer name, past the line's end",
       "<a rmw_mask=\"1\" rmw_msk2=\"2\"/>\n<b/>",
       {{1, 4, "rmw_msk", "rmw_mask", "PMC702"},
        {1, 17, "rmw_msk", "rmw_mask", "PMC702"},
        {1, 18, "mw_msk2", "mw_mask2", "PMC702"},
        {2, 9, "b", "c", "PMC702"},
        {3, 1, "b", "c", "PMC702"}},
       "<a rmw_mask=\"1\" rmw_msk2=\"2\"/>\n<b/>",
       0,
       5},
      {"an element whose end tag, or whose start tag, no longer holds the name: neither is renamed",
       "<a><feild>\n<b feild=\"1\"/></a>",
       {{1, 5, "feild", "field", "PMC701", 2, 17}, {2, 4, "feild", "field", "PMC701", 2, 9}},
       "<a><feild>\n<b feild=\"1\"/></a>",
       0,
       2},
      {"a suggestion that XML would need to escape",
       "<t configPath=\"ab.xml\"/>",
       {{1, 16, "ab.xml", "a&b.xml", "PMC101"}},
       "<t configPath=\"ab.xml\"/>",
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pmc_test::TempDir folder;
    const std::string path = folder.write("cfg.xml", c.before);
    ASSERT_FALSE(path.empty());
    CheckReport report;
    for (const Fix& fix : c.fixes) {
      report.problems.push_back(problemAt(path, fix.line, fix.column, fix.replaces, fix.suggestion,
                                          fix.rule, fix.endLine, fix.endColumn));
    }
    const FixResult result = fixFiles(report);
    EXPECT_EQ(bytesOf(path), c.after);
    EXPECT_EQ(result.applied.size(), c.applied);
    EXPECT_EQ(result.notApplied, c.notApplied);
    EXPECT_EQ(result.errors.size(), c.notApplied);
    for (const std::string& error : result.errors)
      EXPECT_NE(error.find(" not fixed: "), error.npos);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"cfg.xml"});
  }
}

TEST(FixFilesTest, AnswersEachFixOfEveryFileInTheReportsOrderAndIgnoresTheUnsure) {
  const pmc_test::TempDir folder;
  const std::string top = folder.write("top.xml", "<trace_sources><trace_sorce/></trace_sources>");
  const std::string source = folder.write("pmc.xml", "<trace_source><Config/></trace_source>");
  CheckReport report;
  report.problems.push_back(problemAt(top, 1, 17, "trace_sorce", "trace_source", "PMC701"));
  CheckProblem noReplaces = problemAt(top, 1, 2, "trace_sources", "x", "PMC301");
  noReplaces.replaces.clear();
  CheckProblem noLine = problemAt(top, 0, 0, "trace_sources", "x", "PMC301");
  CheckProblem noFile = problemAt("", 1, 2, "trace_sources", "x", "PMC301");
  report.problems.insert(report.problems.end(), {noReplaces, noLine, noFile});
  report.sources.resize(1);
  report.sources[0].problems.push_back(problemAt(source, 1, 16, "Config", "config", "PMC701"));

  const FixResult result = fixFiles(report);
  EXPECT_EQ(bytesOf(top), "<trace_sources><trace_source/></trace_sources>");
  EXPECT_EQ(bytesOf(source), "<trace_source><config/></trace_source>");
  ASSERT_EQ(result.applied.size(), 2u);
  const AppliedFix& first = result.applied[0];
  EXPECT_EQ(first.file, top);
  EXPECT_EQ(first.line, 1u);
  EXPECT_EQ(first.column, 17u);
  EXPECT_EQ(first.from, "trace_sorce");
  EXPECT_EQ(first.to, "trace_source");
  EXPECT_EQ(first.rule, "PMC701");
  EXPECT_EQ(result.applied[1].file, source);
  EXPECT_EQ(result.applied[1].to, "config");
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.notApplied, 0u);
}

TEST(FixFilesTest, AFileThatCannotBeReplacedStaysWholeWithNoTemporaryFile) {
  const std::string before = "<a rmw_msk=\"1\"/>";
  {
    SCOPED_TRACE("what an interrupted fix left beside it stands in no one's way");
    const pmc_test::TempDir folder;
    const std::string path = folder.write("cfg.xml", before);
    ASSERT_FALSE(folder.makeDirectory("cfg.xml.fix.tmp").empty());
    ASSERT_FALSE(folder.write("cfg.xml.fix-00000000.tmp", "partial").empty());
    CheckReport report;
    report.problems.push_back(problemAt(path, 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
    const FixResult result = fixFiles(report);
    EXPECT_EQ(bytesOf(path), "<a rmw_mask=\"1\"/>");
    EXPECT_EQ(result.applied.size(), 1u);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(namesIn(folder.path()),
              (std::set<std::string>{"cfg.xml", "cfg.xml.fix.tmp", "cfg.xml.fix-00000000.tmp"}));
  }
  {
    SCOPED_TRACE("a folder that is a file, and a file that is not there");
    const pmc_test::TempDir folder;
    const std::string notFolder = folder.write("cfg", before);
    CheckReport report;
    report.problems.push_back(
        problemAt(notFolder + "/cfg.xml", 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
    report.problems.push_back(
        problemAt((folder.path() / "gone.xml").string(), 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
    const FixResult result = fixFiles(report);
    EXPECT_EQ(bytesOf(notFolder), before);
    EXPECT_TRUE(result.applied.empty());
    EXPECT_EQ(result.notApplied, 2u);
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_EQ(result.errors[0].rfind(notFolder + "/cfg.xml: not fixed: cannot read it: ", 0), 0u)
        << result.errors[0];
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"cfg"});
  }
}

// A fix that is left since the file is not the one to rewrite: the file keeps its bytes, and the
// failure is an error of the fix-failed rule.
TEST(FixFilesTest, LeavesAFileThatIsNotTheOneToRewriteWithAFixFailedError) {
  const std::string before = "<a rmw_msk=\"1\"/>";
  struct Case {
    const char* what;
    // Makes the folder's "cfg.xml" (or what is needed around it) and the options of the fix.
    std::function<void(const pmc_test::TempDir&, FixOptions&)> make;
    const char* reason;  // what the error says after "not fixed: "
    std::string after;   // what cfg.xml holds afterwards; empty: as before
  };
  const Case cases[] = {
    {"an editor saves it while the new file is written",
     [](const pmc_test::TempDir& folder, FixOptions& options) {
       options.beforeReplace = [&folder](const std::string&) {
         folder.write("cfg.xml", "<a rmw_msk=\"2\"/><!-- saved -->");
       };
     },
     "it changed since the check read it", "<a rmw_msk=\"2\"/><!-- saved -->"},
#if !defined(_WIN32)
    {"it is read-only (0444), which its folder does not make it",
     [](const pmc_test::TempDir& folder, FixOptions&) {
       ::chmod((folder.path() / "cfg.xml").c_str(), 0444);
     },
     "the file is read-only", ""},
    {"it has a second name, which a new file would leave with the old text",
     [](const pmc_test::TempDir& folder, FixOptions&) {
       std::error_code error;
       fs::create_hard_link(folder.path() / "cfg.xml", folder.path() / "other.xml", error);
     },
     "the file has 2 hard links, which a new file would split; fix it by hand", ""},
#endif
    {"it lies outside the configuration tree",
     [](const pmc_test::TempDir& folder, FixOptions& options) {
       options.roots = {folder.makeDirectory("tree")};
     },
     "the file lies outside the configuration tree (below ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pmc_test::TempDir folder;
    const std::string path = folder.write("cfg.xml", before);
    CheckReport report;
    report.problems.push_back(problemAt(path, 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
    FixOptions options;
    c.make(folder, options);
    const std::set<std::string> names = namesIn(folder.path());
    const FixResult result = fixFiles(report, options);
    EXPECT_EQ(bytesOf(path), c.after.empty() ? before : c.after);
    EXPECT_TRUE(result.applied.empty());
    EXPECT_EQ(result.notApplied, 1u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_TRUE(result.failures[0].isError());
    EXPECT_EQ(result.failures[0].rule, "PMC002");
    EXPECT_EQ(result.failures[0].file, path);
    EXPECT_EQ(result.failures[0].text.rfind(std::string("not fixed: ") + c.reason, 0), 0u)
        << result.failures[0].text;
    EXPECT_EQ(namesIn(folder.path()), names) << "a temporary file stayed";
  }
}

TEST(FixFilesTest, FixesAFileOnceWhateverPathReachedItAndOutsideTheTreeWhenAsked) {
  const pmc_test::TempDir folder;
  const std::string path = folder.write("real/cfg.xml", "<a rmw_msk=\"1\"/>");
  std::error_code error;
  fs::create_directory_symlink(folder.path() / "real", folder.path() / "linked", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const std::string other = (folder.path() / "linked" / "cfg.xml").string();
  CheckReport report;
  report.problems.push_back(problemAt(path, 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
  report.problems.push_back(problemAt(other, 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
  FixOptions options;
  options.roots = {folder.makeDirectory("tree")};
  options.outside = true;
  const FixResult result = fixFiles(report, options);
  EXPECT_EQ(bytesOf(path), "<a rmw_mask=\"1\"/>");
  EXPECT_EQ(result.applied.size(), 1u);
  EXPECT_TRUE(result.errors.empty()) << result.errors[0];
  EXPECT_TRUE(result.failures.empty());
}

// A fix that points a file reference at another file is shown, and made only when asked.
TEST(FixFilesTest, MakesAnUnsafeFixOnlyWhenAskedAndADiffWritesNothing) {
  const std::string before = "<s>\n<t configPath=\"pcm.xml\"/>\n<u rmw_msk=\"1\"/>\n</s>\n";
  const pmc_test::TempDir folder;
  const std::string path = folder.write("top.xml", before);
  CheckReport report;
  report.problems.push_back(problemAt(path, 2, 16, "pcm.xml", "pmc.xml", "PMC101"));
  report.problems.back().unsafeFix = true;
  report.problems.push_back(problemAt(path, 3, 4, "rmw_msk", "rmw_mask", "PMC702"));

  FixOptions diff;
  diff.write = false;
  const FixResult shown = fixFiles(report, diff);
  EXPECT_EQ(bytesOf(path), before);
  EXPECT_EQ(shown.diff, "--- " + path + "\n+++ " + path +
                            "\n@@ -1,4 +1,4 @@\n <s>\n <t configPath=\"pcm.xml\"/>\n"
                            "-<u rmw_msk=\"1\"/>\n+<u rmw_mask=\"1\"/>\n </s>\n");
  ASSERT_EQ(shown.suggested.size(), 1u);
  EXPECT_EQ(shown.suggested[0].to, "pmc.xml");
  EXPECT_TRUE(shown.suggested[0].unsafe);

  const FixResult safe = fixFiles(report);
  EXPECT_EQ(bytesOf(path), "<s>\n<t configPath=\"pcm.xml\"/>\n<u rmw_mask=\"1\"/>\n</s>\n");
  EXPECT_EQ(safe.applied.size(), 1u);
  EXPECT_EQ(safe.suggested.size(), 1u);

  FixOptions unsafe;
  unsafe.unsafe = true;
  CheckReport left;
  left.problems.push_back(problemAt(path, 2, 16, "pcm.xml", "pmc.xml", "PMC101"));
  left.problems.back().unsafeFix = true;
  const FixResult made = fixFiles(left, unsafe);
  EXPECT_EQ(bytesOf(path), "<s>\n<t configPath=\"pmc.xml\"/>\n<u rmw_mask=\"1\"/>\n</s>\n");
  ASSERT_EQ(made.applied.size(), 1u);
  EXPECT_TRUE(made.applied[0].unsafe);
  EXPECT_TRUE(made.suggested.empty());
}

TEST(FixFilesTest, AUnifiedDiffShowsEachRunOfChangedLinesWithItsContext) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    std::string diff;
  };
  const std::string lines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  const Case cases[] = {
      {"the same text", lines, lines, ""},
      {"two runs far apart", lines, "x\n2\n3\n4\n5\n6\n7\n8\n9\ny\n",
       "--- a/c.xml\n+++ b/c.xml\n@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n"
       " 9\n-10\n+y\n"},
      {"two runs close together, as one hunk", lines, "1\n2\nx\n4\n5\n6\n7\n8\ny\n10\n",
       "--- a/c.xml\n+++ b/c.xml\n@@ -1,10 +1,10 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n 7\n 8\n-9\n+y\n"
       " 10\n"},
      {"no line end at the end", "<a/>", "<b/>",
       "--- a/c.xml\n+++ b/c.xml\n@@ -1,1 +1,1 @@\n-<a/>\n\\ No newline at end of file\n+<b/>\n"
       "\\ No newline at end of file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pmc_harness::unifiedDiff("c.xml", c.before, c.after), c.diff);
  }
}

TEST(FixFilesTest, NotesWhyAFileNotInUtf8OffersNoFix) {
  const pmc_test::TempDir folder;
  const std::string utf16 = std::string("\xFF\xFE<\0a\0/\0>\0", 10);
  const std::string path = folder.write("cfg.xml", utf16);
  CheckReport report;
  CheckProblem problem = problemAt(path, 1, 2, "a", "b", "PMC701");
  problem.fix.clear();
  report.problems.push_back(problem);
  const FixResult result = fixFiles(report);
  EXPECT_EQ(bytesOf(path), utf16);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.notes, std::vector<std::string>{path + ": no fix is offered: the file is in "
                                                          "UTF-16LE, which a fix does not write "
                                                          "back byte for byte"});
}

#if defined(__linux__)
// What `path`'s extended attribute `name` holds; empty when it has none.
std::string attributeOf(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
  return got < 0 ? std::string() : value.substr(0, static_cast<std::size_t>(got));
}

TEST(FixFilesTest, KeepsExtendedAttributesAndTheAccessControlList) {
  const pmc_test::TempDir folder;
  const std::string path = folder.write("cfg.xml", "<a rmw_msk=\"1\"/>");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // The ACL u::rw-,u:4242:r--,g::r--,m::r--,o::--- as the kernel keeps it (version 2, then
  // entries of tag, permissions and id, little-endian).
  const auto entry = [](unsigned tag, unsigned perm, unsigned id) {
    std::string bytes;
    for (const unsigned value : {tag & 0xFF, tag >> 8, perm & 0xFF, perm >> 8})
      bytes += static_cast<char>(value);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((id >> (8 * i)) & 0xFF);
    return bytes;
  };
  const std::string acl = std::string("\x02\0\0\0", 4) + entry(0x01, 6, 0xFFFFFFFF) +
                          entry(0x02, 4, 4242) + entry(0x04, 4, 0xFFFFFFFF) +
                          entry(0x10, 4, 0xFFFFFFFF) + entry(0x20, 0, 0xFFFFFFFF);
  if (::setxattr(path.c_str(), "user.origin", "editor", 6, 0) != 0 ||
      ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no extended attributes or ACLs";
  }
  struct stat old {};
  ASSERT_EQ(::stat(path.c_str(), &old), 0);
  CheckReport report;
  report.problems.push_back(problemAt(path, 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
  const FixResult result = fixFiles(report);
  EXPECT_EQ(result.applied.size(), 1u);
  EXPECT_EQ(bytesOf(path), "<a rmw_mask=\"1\"/>");
  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino) << "the file was not replaced";
  EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
  EXPECT_EQ(attributeOf(path, "user.origin"), "editor");
  EXPECT_EQ(attributeOf(path, "system.posix_acl_access"), acl);
}
#endif

#if !defined(_WIN32)
TEST(FixFilesTest, AFileInAReadOnlyFolderStaysWhole) {
  const pmc_test::TempDir folder;
  const std::string before = "<a rmw_msk=\"1\"/>";
  const std::string path = folder.write("sub/cfg.xml", before);
  const fs::path sub = folder.path() / "sub";
  std::error_code error;
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec, error);
  ASSERT_FALSE(error);
  if (::access(sub.c_str(), W_OK) == 0) {
    fs::permissions(sub, fs::perms::owner_all, error);
    GTEST_SKIP() << "the folder stays writable for this user (root)";
  }
  CheckReport report;
  report.problems.push_back(problemAt(path, 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
  const FixResult result = fixFiles(report);
  fs::permissions(sub, fs::perms::owner_all, error);
  EXPECT_EQ(bytesOf(path), before);
  EXPECT_TRUE(result.applied.empty());
  EXPECT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(namesIn(sub), std::set<std::string>{"cfg.xml"});
}

TEST(FixFilesTest, KeepsTheModeAndFixesThroughASymbolicLink) {
  const pmc_test::TempDir folder;
  const std::string path = folder.write("cfg.xml", "<a rmw_msk=\"1\"/>");
  const fs::path link = folder.path() / "link.xml";
  std::error_code error;
  fs::create_symlink("cfg.xml", link, error);
  ASSERT_FALSE(error);
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(path, mode, error);
  ASSERT_FALSE(error);
  CheckReport report;
  report.problems.push_back(problemAt(link.string(), 1, 4, "rmw_msk", "rmw_mask", "PMC702"));
  const FixResult result = fixFiles(report);
  EXPECT_EQ(result.applied.size(), 1u);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(bytesOf(path), "<a rmw_mask=\"1\"/>");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link, error)));
  EXPECT_EQ(fs::status(path, error).permissions(), mode);
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"cfg.xml", "link.xml"}));
}
#endif
}  // namespace
