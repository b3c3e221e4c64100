// Runs `pmc-host check --fix` as a user would, on a small tree of configuration files with
// misspelt names and values: what it prints, what the files hold afterwards, and what a second
// check still finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace {
const std::string harnessPath = PMC_HOST_EXE;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Runs the harness with `arguments` (quoted for the shell already), the log switches off.
pmc_test::ShellRun runHarness(const std::string& arguments) {
  const pmc_test::TempDir scratch;
  const std::string errorPath = (scratch.path() / "stderr.txt").string();
  pmc_test::ShellRun run = pmc_test::runWithoutLogSwitches(harnessPath, arguments, errorPath);
  if (!run.started) ADD_FAILURE() << "cannot run " << harnessPath << " " << arguments;
  return run;
}

std::string bytesOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lines of `out` that hold `marker`, each from its file's name on: the folder before it,
// which the harness writes with the system's separators, left out.
std::vector<std::string> linesWith(const std::string& out, const std::string& marker) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < out.size(); start = end + 1) {
    end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(marker) == std::string::npos) continue;
    const std::size_t name = line.find(".xml:");
    const std::size_t separator = line.find_last_of("/\\", name);
    if (name != std::string::npos && separator != std::string::npos) line.erase(0, separator + 1);
    lines.push_back(line);
  }
  return lines;
}

// A top-level file and a source file in register mode, with a byte order mark, CRLF line ends
// and characters beyond ASCII before a misspelt name, the names and values misspelt where the
// check has one suggestion for each.
const std::string topBefore =
    "<trace_sources>\n"
    "  <trace_source instanceName=\"pmc\" configPath=\"pmc.xml\" tpye=\"pmc\"/>\n"
    "</trace_sources>\n";
const std::string topAfter =
    "<trace_sources>\n"
    "  <trace_source instanceName=\"pmc\" configPath=\"pmc.xml\" type=\"pmc\"/>\n"
    "</trace_sources>\n";
const std::string sourceBefore =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<trace_source name=\"pmc\">\r\n"
    "  <register_set name=\"PMC_MMIO\" valid=\"1\">\r\n"
    "    <!-- \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 --><register name=\"PMC_CFG\" offset=\"0x18\" "
    "value=\"0x0\" rmw_msk=\"0xFFFFFFFF\" command=\"wrte\">\r\n"
    "      <feild name=\"EN_DBG_MSG\" lsb=\"20\" width=\"1\"></feild>\r\n"
    "    </register>\r\n"
    "  </register_set>\r\n"
    "  <Config name=\"check_halt_cap\" value=\"false\"/>\r\n"
    "</trace_source>\r\n";
const std::string sourceAfter =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<trace_source name=\"pmc\">\r\n"
    "  <register_set name=\"PMC_MMIO\" valid=\"1\">\r\n"
    "    <!-- \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 --><register name=\"PMC_CFG\" offset=\"0x18\" "
    "value=\"0x0\" rmw_mask=\"0xFFFFFFFF\" command=\"write\">\r\n"
    "      <field name=\"EN_DBG_MSG\" lsb=\"20\" width=\"1\"></field>\r\n"
    "    </register>\r\n"
    "  </register_set>\r\n"
    "  <config name=\"check_halt_cap\" value=\"false\"/>\r\n"
    "</trace_source>\r\n";

TEST(HarnessFixTest, FixesEverySureProblemInPlaceAndOnlyWithFix) {
  const pmc_test::TempDir folder;
  const std::string top = folder.write("top.xml", topBefore);
  const std::string source = folder.write("pmc.xml", sourceBefore);
  ASSERT_FALSE(top.empty() || source.empty());
  const std::vector<std::string> fixed = {
      "top.xml:2:57: fixed: \"tpye\" -> \"type\" [PMC702]",
      "pmc.xml:4:68: fixed: \"rmw_msk\" -> \"rmw_mask\" [PMC702]",
      "pmc.xml:4:98: fixed: \"wrte\" -> \"write\" [PMC401]",
      "pmc.xml:5:8: fixed: \"feild\" -> \"field\" [PMC701]",
      "pmc.xml:8:4: fixed: \"Config\" -> \"config\" [PMC701]",
  };

  // Without --fix the check only reports them, each with its one suggestion.
  const pmc_test::ShellRun check = runHarness("check --format=gcc " + quoted(top));
  EXPECT_EQ(check.status, 1) << check.out << check.errors;
  EXPECT_TRUE(linesWith(check.out, " fixed: ").empty()) << check.out;
  std::vector<std::string> suggested = linesWith(check.out, "(did you mean ");
  ASSERT_EQ(suggested.size(), fixed.size()) << check.out;
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    const std::string place = fixed[i].substr(0, fixed[i].find(" fixed: "));
    EXPECT_EQ(suggested[i].rfind(place + " warning: ", 0), 0u) << suggested[i];
  }
  EXPECT_EQ(bytesOf(top), topBefore);
  EXPECT_EQ(bytesOf(source), sourceBefore);

  const pmc_test::ShellRun fix = runHarness("check --fix --format=gcc " + quoted(top));
  EXPECT_EQ(fix.status, 0) << fix.out << fix.errors;
  EXPECT_EQ(linesWith(fix.out, " fixed: "), fixed) << fix.out;
  EXPECT_TRUE(linesWith(fix.out, "(did you mean ").empty()) << fix.out;
  EXPECT_TRUE(linesWith(fix.out, "pmc-host: error:").empty()) << fix.out;
  EXPECT_EQ(bytesOf(top), topAfter);
  EXPECT_EQ(bytesOf(source), sourceAfter);

  // A second check finds none of them, and a second fix has nothing left to do.
  const pmc_test::ShellRun again = runHarness("check --fix --format=gcc " + quoted(top));
  EXPECT_EQ(again.status, 0) << again.out << again.errors;
  EXPECT_TRUE(linesWith(again.out, " fixed: ").empty()) << again.out;
  EXPECT_TRUE(linesWith(again.out, "(did you mean ").empty()) << again.out;
  EXPECT_EQ(bytesOf(source), sourceAfter);
}
// A source file with a misspelt attribute on line 5 after characters beyond ASCII, in
// `encoding` as its declaration names it.
std::string sourceIn(const std::string& encoding) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding +
         "\"?>\n<trace_source name=\"pmc\">\n  <register_set name=\"PMC_MMIO\">\n"
         "    <!-- caf\xC3\xA9 \xC3\xA9t\xC3\xA9 -->\n"
         "    <register name=\"PMC_CFG\" offset=\"0x18\" rmw_msk=\"0x1\"><field "
         "name=\"EN_DBG_MSG\" lsb=\"20\"/></register>\n  </register_set>\n</trace_source>\n";
}

std::string latin1Of(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xC3) {
      bytes += static_cast<char>(0x40 + static_cast<unsigned char>(utf8[++i]));
    } else {
      bytes += utf8[i];
    }
  }
  return bytes;
}

// `latin1` (ISO-8859-1 bytes) in UTF-16 with its byte order mark.
std::string utf16Of(const std::string& latin1, bool big) {
  std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : latin1) {
    const char unit[2] = {big ? '\0' : c, big ? c : '\0'};
    bytes.append(unit, 2);
  }
  return bytes;
}

TEST(HarnessFixTest, AFileNotInUtf8IsPlacedRightAndLeftWithANote) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* encoding;
  };
  const Case cases[] = {
      {"ISO-8859-1", latin1Of(sourceIn("ISO-8859-1")), "ISO-8859-1"},
      {"UTF-16LE with its byte order mark", utf16Of(latin1Of(sourceIn("UTF-16")), false),
       "UTF-16LE"},
      {"UTF-16BE with its byte order mark", utf16Of(latin1Of(sourceIn("UTF-16")), true),
       "UTF-16BE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pmc_test::TempDir folder;
    const std::string top = folder.write("top.xml", topAfter);
    const std::string source = folder.write("pmc.xml", c.bytes);
    const pmc_test::ShellRun fix = runHarness("check --fix --format=gcc " + quoted(top));
    EXPECT_EQ(fix.status, 0) << fix.out << fix.errors;
    EXPECT_EQ(linesWith(fix.out, "rmw_msk"),
              std::vector<std::string>{"pmc.xml:5:44: warning: attribute \"rmw_msk\" of "
                                       "\"register\" is ignored (did you mean \"rmw_mask\"?) "
                                       "[PMC702]"})
        << fix.out;
    EXPECT_TRUE(linesWith(fix.out, " fixed: ").empty()) << fix.out;
    EXPECT_EQ(linesWith(fix.out, "no fix is offered").size(), 1u) << fix.out;
    EXPECT_NE(fix.out.find(std::string("the file is in ") + c.encoding), std::string::npos);
    EXPECT_EQ(bytesOf(source), c.bytes);
  }
}

// What check --fix leaves is an error of its own rule, counted, and fails the check.
TEST(HarnessFixTest, AFixThatCannotBeMadeFailsTheCheck) {
  const pmc_test::TempDir folder;
  const std::string top = folder.write("top.xml", topBefore);
  namespace fs = std::filesystem;
  std::error_code error;
  fs::permissions(top, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  error);
  ASSERT_FALSE(error) << error.message();
  const pmc_test::ShellRun fix = runHarness("check --fix --format=gcc " + quoted(top));
  EXPECT_EQ(fix.status, 1) << fix.out << fix.errors;
  EXPECT_EQ(linesWith(fix.out, "PMC002"),
            std::vector<std::string>{"top.xml: error: not fixed: the file is read-only [PMC002]"})
      << fix.out;
  EXPECT_NE(fix.out.find("check     FAILED: 1 source, 2 errors, 1 warning"), std::string::npos)
      << fix.out;
  EXPECT_EQ(bytesOf(top), topBefore);
}

TEST(HarnessFixTest, ASarifLogWithFixIsTheWholeOutputAndSaysWhatWasFixed) {
  const pmc_test::TempDir folder;
  const std::string top = folder.write("top.xml", topBefore);
  const pmc_test::ShellRun fix = runHarness("check --fix --format=sarif " + quoted(top));
  EXPECT_EQ(bytesOf(top), topAfter);
  ASSERT_FALSE(fix.out.empty());
  EXPECT_EQ(fix.out.front(), '{') << fix.out;
  EXPECT_EQ(fix.out.find('\n'), fix.out.size() - 1) << fix.out;
  EXPECT_NE(fix.out.find("\"toolExecutionNotifications\":[{\"level\":\"note\",\"message\":{"
                         "\"text\":\"fixed: \\\"tpye\\\" -> \\\"type\\\"\"},\"descriptor\":{"
                         "\"id\":\"PMC702\"}"),
            std::string::npos)
      << fix.out;
  EXPECT_EQ(linesWith(fix.errors, " fixed: "),
            std::vector<std::string>{"top.xml:2:57: fixed: \"tpye\" -> \"type\" [PMC702]"});
}

TEST(HarnessFixTest, ADiffShowsTheFixesAndWritesNothing) {
  const pmc_test::TempDir folder;
  const std::string top = folder.write("top.xml", topBefore);
  const pmc_test::ShellRun diff = runHarness("check --diff --format=gcc " + quoted(top));
  EXPECT_EQ(diff.status, 1) << diff.out << diff.errors;
  EXPECT_EQ(bytesOf(top), topBefore);
  EXPECT_NE(
      diff.out.find("@@ -1,3 +1,3 @@\n <trace_sources>\n-  <trace_source instanceName=\"pmc\" "
                    "configPath=\"pmc.xml\" tpye=\"pmc\"/>\n+  <trace_source "
                    "instanceName=\"pmc\" configPath=\"pmc.xml\" type=\"pmc\"/>\n "
                    "</trace_sources>\n"),
      std::string::npos)
      << diff.out;
  EXPECT_TRUE(linesWith(diff.out, " fixed: ").empty()) << diff.out;
}

// A new name for a file reference that names another file is shown, and made only when asked.
TEST(HarnessFixTest, AnUnsafeFixIsMadeOnlyWithUnsafeFixes) {
  const pmc_test::TempDir folder;
  const std::string wrong =
      "<trace_sources>\n"
      "  <trace_source instanceName=\"pmc\" configPath=\"pcm.xml\" type=\"pmc\"/>\n"
      "</trace_sources>\n";
  const std::string top = folder.write("top.xml", wrong);
  folder.write("pmc.xml", sourceAfter);
  const pmc_test::ShellRun fix = runHarness("check --fix --format=gcc " + quoted(top));
  EXPECT_EQ(fix.status, 1) << fix.out << fix.errors;
  EXPECT_EQ(bytesOf(top), wrong);
  EXPECT_EQ(linesWith(fix.out, "unsafe fix:"),
            std::vector<std::string>{"top.xml:2:48: unsafe fix: \"pcm.xml\" -> \"pmc.xml\" "
                                     "[PMC101] (it points the reference at another file; "
                                     "--unsafe-fixes makes it)"})
      << fix.out;
  const pmc_test::ShellRun unsafe =
      runHarness("check --fix --unsafe-fixes --format=gcc " + quoted(top));
  EXPECT_EQ(unsafe.status, 0) << unsafe.out << unsafe.errors;
  EXPECT_EQ(bytesOf(top), topAfter);
}

// Files that the check reached outside the top-level file's folder are left unless asked.
TEST(HarnessFixTest, AFileOutsideTheTreeIsFixedOnlyWithFixOutside) {
  const pmc_test::TempDir folder;
  const std::string top =
      folder.write("tree/top.xml",
                   "<trace_sources>\n"
                   "  <trace_source instanceName=\"pmc\" configPath=\"../pmc.xml\" type=\"pmc\"/>\n"
                   "</trace_sources>\n");
  const std::string source = folder.write("pmc.xml", sourceBefore);
  const pmc_test::ShellRun fix = runHarness("check --fix --format=gcc " + quoted(top));
  EXPECT_EQ(fix.status, 1) << fix.out << fix.errors;
  EXPECT_EQ(bytesOf(source), sourceBefore);
  EXPECT_EQ(linesWith(fix.out, "PMC002").size(), 1u) << fix.out;
  const pmc_test::ShellRun outside =
      runHarness("check --fix --fix-outside --format=gcc " + quoted(top));
  EXPECT_EQ(outside.status, 0) << outside.out << outside.errors;
  EXPECT_EQ(bytesOf(source), sourceAfter);
}
}  // namespace
