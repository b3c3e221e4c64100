// Runs `pmc-host check` as a user would, on small configuration files, and checks every problem it
// reports: its level, file, line and text. Also the reason a failed "init" gives, and the
// collateral lookup's levels through the harness's options.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "json_line_members.h"
#include "support/shell_command.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"
#include "util/json_text.h"

namespace {
using pmc_test::scriptElement;
using pmc_test::settingElement;
using pmc_test::sourceXml;
using pmc_test::topLevelXml;
using pmc_tools_test::text;

// The path comes from the build as a string macro, so the tests start the harness built beside
// them and not one that happens to be on the search path.
const std::string harnessPath = PMC_HOST_EXE;
// The fallback test alone reads this: it writes below "targets/test" in this folder, which other
// tests may use as well, so whatever goes there needs a name of its own and has to be removed
// again.
const std::string binaryDir = PMC_TEST_BINARY_DIR;

// The quotes keep a path with spaces one word for the shell. Nothing inside the text is escaped,
// so a text that itself holds a double quote must not be passed here.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

using HarnessRun = pmc_test::ShellRun;

// Runs the harness with `arguments` (quoted for the shell already), the log switches off.
HarnessRun runHarness(const std::string& arguments) {
  // A run gets a folder of its own for its standard error, apart from the folder with the
  // configuration files. It must stay in scope until the command has ended, since the shell writes
  // the file into it.
  pmc_test::TempDir scratch;
  const std::string errorPath = (scratch.path() / "stderr.txt").string();
  HarnessRun run = pmc_test::runWithoutLogSwitches(harnessPath, arguments, errorPath);
  // ADD_FAILURE marks the test as failed but does not leave it, and the run is returned either
  // way. Callers therefore go on to their own checks of status and output, and the message here
  // tells that those failures come from a harness that never started.
  if (!run.started) ADD_FAILURE() << "cannot run " << harnessPath << " " << arguments;
  return run;
}

// The --json lines of `out` that answer the command `name`, parsed; a line that is no JSON object
// fails the test.
std::vector<rapidjson::Document> commandLines(const std::string& out, const std::string& name) {
  // Walks the output line by line and parses every line, also those of other commands, so one
  // stray line of plain text fails any test that reads --json output through here. The parsed
  // lines keep their order, which lets a session's answers be told apart by position.
  std::vector<rapidjson::Document> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // A last line without a newline runs to the end of the text, and the next start then lies past
    // the end and stops the loop. For "a\nb" the pieces are 0 to 1 and 2 to 3, after which start
    // is 4 with a size of 3. Output that ends in a newline gives no empty piece at the end.
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    start = end + 1;
    // On Windows a program that writes in text mode ends its lines with "\r\n". Without the "\r"
    // the line is the JSON text alone, also in the failure message below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rapidjson::Document document;
    // By default RapidJSON copies the bytes of strings without looking at their encoding. The flag
    // makes malformed UTF-8 a parse error, so a harness that lets such bytes through from a
    // configuration file fails here.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(line.data(), line.size());
    if (document.HasParseError() || !document.IsObject()) {
      ADD_FAILURE() << "not a JSON object: " << line;
      continue;
    }
    const rapidjson::Value* command = pmc_cfg_api::findStringMember(document, "cmd");
    if (command != nullptr && command->GetString() == name) {
      // A RapidJSON document cannot be copied, so it is moved into the result. The pointer
      // `command` looks into the document that is moved away and must not be used after this.
      lines.push_back(std::move(document));
    }
  }
  return lines;
}

// A file's name without its directory, as the problems are compared; "-" for null.
std::string fileName(const rapidjson::Value& object, const char* key) {
  // Tests write their files into temporary folders whose paths differ from run to run, so
  // "/tmp/x/pmc.xml" is compared as "pmc.xml". A null or absent member gives "-", which sets a
  // problem without a file apart from one in a file.
  const rapidjson::Value* member = pmc_cfg_api::findStringMember(object, key);
  if (member == nullptr) return "-";
  return std::filesystem::path(member->GetString()).filename().string();
}

// One problem as the tests compare it: "SOURCE|LEVEL|FILE:LINE|TEXT", SOURCE empty for the
// top-level file's, FILE "-" and LINE 0 when they are null.
std::vector<std::string> problemRows(const rapidjson::Value& check) {
  std::vector<std::string> rows;
  const auto addRows = [&](const rapidjson::Value& holder, const std::string& source) {
    const auto problems = holder.FindMember("problems");
    // A holder without a list of problems adds no rows and raises no failure here. That the member
    // is present and an array is checked by TheJsonLineHasTheDocumentedShape, so that test has to
    // stay if this helper is to remain so lenient.
    if (problems == holder.MemberEnd() || !problems->value.IsArray()) return;
    for (const rapidjson::Value& problem : problems->value.GetArray()) {
      const auto line = problem.FindMember("line");
      // A null line becomes 0, which no real line can be, since lines count from 1.
      const std::int64_t number =
          line != problem.MemberEnd() && line->value.IsInt64() ? line->value.GetInt64() : 0;
      rows.push_back(source + "|" + text(problem, "level") + "|" + fileName(problem, "file") + ":" +
                     std::to_string(number) + "|" + text(problem, "text"));
    }
  };
  addRows(check, "");
  const auto sources = check.FindMember("sources");
  if (sources != check.MemberEnd() && sources->value.IsArray()) {
    for (const rapidjson::Value& source : sources->value.GetArray()) {
      addRows(source, text(source, "name"));
    }
  }
  return rows;
}

// Whether every row starts with the expected one, which may leave out the text's end.
::testing::AssertionResult rowsMatch(const std::vector<std::string>& rows,
                                     const std::vector<std::string>& expected) {
  // Unequal counts settle the answer before the loop, so the index is valid in both lists. The
  // comparison goes by position: rows in another order do not match. A row shorter than the
  // expected start does not match either, because compare then sees two different lengths.
  bool match = rows.size() == expected.size();
  for (std::size_t i = 0; match && i < rows.size(); ++i) {
    match = rows[i].compare(0, expected[i].size(), expected[i]) == 0;
  }
  if (match) return ::testing::AssertionSuccess();
  // The whole of both lists is printed, since a row too many or too few shifts the others and the
  // first difference alone would say little.
  auto failure = ::testing::AssertionFailure() << "found:";
  for (const std::string& row : rows) failure << "\n  " << row;
  failure << "\nexpected (each the start of a row):";
  for (const std::string& row : expected) failure << "\n  " << row;
  return failure;
}

using pmc_test::pmcRegisters;

// The top-level file that lists one source "pmc" in pmc.xml, on line 2.
const std::string onePmcSource = topLevelXml({{"pmc", "pmc.xml"}});
// A script that defines the functions "on" and "off".
const std::string onOffScript = "def on():\n    pass\n\n\ndef off():\n    pass\n";

// A collateral root of configuration files, and the harness run on it with top.xml.
class ConfigurationFiles {
 public:
  // Writes `files` below the collateral root.
  void write(const std::vector<std::pair<std::string, std::string>>& files) const {
    // An empty answer from the write counts as a failed one. Writing to a path again replaces the
    // content, which tests rely on when they change a single file between two runs and leave the
    // others as they were.
    for (const auto& [path, content] : files) EXPECT_FALSE(dir.write(path, content).empty());
  }

  // Runs `options` (quoted for the shell) and the commands with the collateral root and top.xml.
  HarnessRun run(const std::string& commands, const std::string& options = "") const {
    // The options stand before the commands. Tests that want an option behind the command, such as
    // "check --format=gcc", put it into `commands` instead, so both orders are exercised.
    return runHarness("--collateral-root " + quoted(dir.path().string()) + " --top top.xml " +
                      options + " " + commands);
  }

  // Runs "check" with --json and answers its one line, parsed, into `line`.
  void check(rapidjson::Document& line, int& status, const std::string& options = "") const {
    // The answer goes out through parameters because ASSERT_EQ below needs a function that returns
    // nothing. Such an assertion leaves this function alone and not the test that called it:
    // `line` then stays a JSON null, so a caller must test IsObject() before it reads a member.
    // The status is set before that point and holds in either case.
    const HarnessRun result = run("check", "--json " + options);
    status = result.status;
    std::vector<rapidjson::Document> lines = commandLines(result.out, "check");
    ASSERT_EQ(lines.size(), 1u) << result.out << result.errors;
    line = std::move(lines.front());
  }

  // Public, so that tests can form the full paths they expect in the output. Each object has its
  // own folder, so two of them never see each other's files.
  pmc_test::TempDir dir;
};

// GoogleTest makes a new fixture object for each test, so every TEST_F starts with an empty
// collateral root and has to write top.xml itself.
class CheckTest : public ::testing::Test, public ConfigurationFiles {};

// One row of a table test: files to write, options to add behind --json, and the problems that
// must come out, in their order. The levels inside `problems` also decide which exit status is
// expected, so a case does not state it separately.
struct ProblemCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  std::string options;
  std::vector<std::string> problems;  // as problemRows gives them, each perhaps cut short
};

// Runs each case in a directory of its own and compares its problems; the exit status is 1 when
// one of them is an error, 0 for warnings alone.
void checkCases(const std::vector<ProblemCase>& cases) {
  // A fresh folder in each round keeps files of one case, such as a pmc_trace.py, from being found
  // by the next, where their absence may be the point.
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ConfigurationFiles fresh;
    fresh.write(c.files);
    rapidjson::Document line;
    int status = -1;
    fresh.check(line, status, c.options);
    // When the run gave no usable line, check() has already recorded the failure. Going on to the
    // next case reports the rest of the table as well and avoids reading members of a null value.
    if (!line.IsObject()) continue;
    EXPECT_TRUE(rowsMatch(problemRows(line), c.problems));
    // The expected exit status is derived from the expected rows and not from the report, so a
    // report with a wrong level cannot justify its own status. The bars on both sides matter: they
    // find the level field of "pmc|error|top.xml:2|..." and leave alone a text that merely
    // contains the word error.
    bool anyError = false;
    for (const std::string& row : c.problems) {
      anyError = anyError || row.find("|error|") != row.npos;
    }
    EXPECT_EQ(status, anyError ? 1 : 0);
    const auto ok = line.FindMember("ok");
    ASSERT_NE(ok, line.MemberEnd());
    EXPECT_EQ(ok->value.IsBool() && ok->value.GetBool(), !anyError);
  }
}

TEST(HarnessCheckTest, ErrorsStandWhereTheFilesSayWhatInitialisationFailsOn) {
  checkCases({
      {"top-level file not found",
       {},
       "",
       {"|error|-:0|top-level file \"top.xml\" not found (tried "}},
      {"source file not found",
       {{"top.xml", onePmcSource}},
       "",
       {"pmc|error|top.xml:2|file \"pmc.xml\" not found (tried "}},
      {"XML that does not parse",
       {{"top.xml", onePmcSource},
        {"pmc.xml",
         "<trace_source name=\"pmc\">\n  <register_set name=\"A\">\n  </register_sett>\n"
         "</trace_source>\n"}},
       "",
       {"pmc|error|pmc.xml:3|XML does not parse: Start-end tags mismatch"}},
      {"wrong top element",
       {{"top.xml", onePmcSource},
        {"pmc.xml", std::string(pmc_test::xmlDeclaration) + "<trace_sources name=\"pmc\"/>\n"}},
       "",
       {"pmc|error|pmc.xml:2|the top element is \"trace_sources\", not \"trace_source\""}},
      {"name that differs",
       {{"top.xml", onePmcSource}, {"pmc.xml", sourceXml("pmc2", pmcRegisters)}},
       "",
       {"pmc|error|pmc.xml:1|trace_source is named \"pmc2\", but the source is \"pmc\""}},
      {"no name",
       {{"top.xml", onePmcSource},
        {"pmc.xml", "<trace_source>\n" + pmcRegisters + "</trace_source>\n"}},
       "",
       {"pmc|error|pmc.xml:1|trace_source has no \"name\"; it must be the source's name, \"pmc\""}},
      {"neither register sets nor a script",
       {{"top.xml", onePmcSource},
        {"pmc.xml", sourceXml("pmc", settingElement("check_halt_cap", "true"))}},
       "",
       {"pmc|error|pmc.xml:1|no register sets and no complete script element"}},
      {"incomplete script only",
       {{"top.xml", onePmcSource},
        {"pmc.xml", sourceXml("pmc", "  <script name=\"pmc_trace.py\" disable_func=\"off\"/>\n")}},
       "",
       {"pmc|error|pmc.xml:1|no register sets and no complete script element",
        "pmc|warning|pmc.xml:2|script element is skipped: it needs a non-empty \"enable_func\""}},
      {"script not found",
       {{"top.xml", onePmcSource},
        {"pmc.xml", sourceXml("pmc", scriptElement("missing.py", "enable", "disable"))}},
       "",
       {"pmc|error|pmc.xml:2|script \"missing.py\" not found (tried "}},
      {"module name that is no identifier",
       {{"top.xml", onePmcSource},
        {"pmc-trace.py", ""},
        {"pmc.xml", sourceXml("pmc", scriptElement("pmc-trace.py", "enable", "disable"))}},
       "",
       {"pmc|error|pmc.xml:2|script \"pmc-trace.py\" is not an importable Python module: "
        "\"pmc-trace\" is not a Python identifier"}},
      {"function name that is no identifier",
       {{"top.xml", onePmcSource},
        {"pmc_trace.py", ""},
        {"pmc.xml", sourceXml("pmc", "\n" + scriptElement("pmc_trace.py", "enable", "class"))}},
       "",
       {"pmc|error|pmc.xml:3|disable_func \"class\" is not a Python identifier"}},
      {"every PMC register or field missing",
       {{"top.xml", onePmcSource},
        {"pmc.xml", sourceXml("pmc",
                              "  <register_set name=\"PMC_MMIO\">\n"
                              "    <register name=\"PMC_CFG\" offset=\"0x18\">"
                              "<field name=\"EN_DBG\" lsb=\"20\"/></register>\n"
                              "  </register_set>\n")}},
       "",
       {"pmc|error|pmc.xml:1|the source produces nothing, since no configuration sets a PMC "
        "field: register \"PMC_CFG\" has no field \"EN_DBG_MSG\"; no register set holds "
        "register \"PMC_SOFT_STRAP\""}},
      {"no host API object",
       {{"top.xml", onePmcSource}, {"pmc.xml", sourceXml("pmc", pmcRegisters)}},
       "--no-dependency",
       {"pmc|error|top.xml:2|no host API object was handed over"}},
      {"every source is read past one that fails",
       {{"top.xml", topLevelXml({{"a", "a.xml"}, {"b", "b.xml"}, {"c", "c.xml"}})},
        {"a.xml", sourceXml("a", "")},
        {"c.xml", sourceXml("wrong", pmcRegisters)}},
       "",
       {"a|error|a.xml:1|no register sets and no complete script element",
        "b|error|top.xml:3|file \"b.xml\" not found", "c|error|c.xml:1|trace_source is named"}},
  });
}

TEST(HarnessCheckTest, WarningsNameWhatInitialisationIgnoresOrCannotUse) {
  checkCases({
      {"register entries left out",
       {{"top.xml", onePmcSource},
        {"pmc.xml", sourceXml("pmc", pmcRegisters + "  <register_set name=\"B\">\n"
                                                    "    <register offset=\"0x1\"/>\n"
                                                    "    <register name=\"W\" offset=\"0x2\">"
                                                    "<field name=\"F\" lsb=\"30\" width=\"4\"/>"
                                                    "</register>\n"
                                                    "  </register_set>\n")}},
       "",
       {"pmc|warning|pmc.xml:7|register left out: no name",
        "pmc|warning|pmc.xml:8|register \"W\" left out: field \"F\" does not fit in 32 bits"}},
      {"numbers outside their range, each named with the numbers it takes",
       {{"top.xml", onePmcSource},
        {"pmc.xml",
         sourceXml("pmc", pmcRegisters + "  <register_set name=\"B\" valid=\"-1\">\n"
                                         "    <register name=\"O\" offset=\"0x1G\"/>\n"
                                         "    <register name=\"V\" value=\"4294967296\"/>\n"
                                         "    <register name=\"M\" rmw_mask=\"0x\"/>\n"
                                         "    <register name=\"L\">"
                                         "<field name=\"F\" lsb=\"40\"/></register>\n"
                                         "    <register name=\"W\">"
                                         "<field name=\"F\" lsb=\"0\" width=\"33\"/>"
                                         "</register>\n"
                                         "  </register_set>\n")}},
       "",
       {"pmc|warning|pmc.xml:6|register_set \"B\" left out: valid \"-1\" is not a number from 0 "
        "to 0xFFFFFFFF",
        "pmc|warning|pmc.xml:7|register \"O\" left out: offset \"0x1G\" is not a number from 0 to "
        "0xFFFFFFFFFFFFFFFF",
        "pmc|warning|pmc.xml:8|register \"V\" left out: value \"4294967296\" is not a number from "
        "0 to 0xFFFFFFFF",
        "pmc|warning|pmc.xml:9|register \"M\" left out: rmw_mask \"0x\" is not a number from 0 to "
        "0xFFFFFFFF",
        "pmc|warning|pmc.xml:10|register \"L\" left out: field \"F\": lsb \"40\" is not a number "
        "from 0 to 31",
        "pmc|warning|pmc.xml:11|register \"W\" left out: field \"F\": width \"33\" is not a "
        "number from 1 to 32"}},
      {"ignored in the top-level file",
       {{"top.xml",
         "<trace_sources>\n"
         "  <trace_source instanceName=\"pmc\" configPath=\"pmc.xml\" tpye=\"pmc\"/>\n"
         "  <trace_sorce instanceName=\"x\" configPath=\"x.xml\"/>\n"
         "  <note:x xmlns:note=\"urn:notes\"/>\n"
         "</trace_sources>\n"},
        {"pmc.xml", sourceXml("pmc", pmcRegisters)}},
       "",
       {"|warning|top.xml:2|attribute \"tpye\" of \"trace_source\" is ignored (did you mean "
        "\"type\"?)",
        "|warning|top.xml:3|element \"trace_sorce\" is ignored"}},
      {"ignored in the source's file",
       {{"top.xml", onePmcSource},
        {"pmc.xml", "<trace_source name=\"pmc\" mode=\"register\">\n" + pmcRegisters +
                        "  <confg name=\"check_halt_cap\" value=\"true\"/>\n"
                        "  <config name=\"halt_cap_warn_msg\" vlaue=\"no\"/>\n"
                        "  text\n"
                        "</trace_source>\n"}},
       "",
       {"pmc|warning|pmc.xml:1|attribute \"mode\" of \"trace_source\" is ignored",
        "pmc|warning|pmc.xml:6|element \"confg\" is ignored",
        "pmc|warning|pmc.xml:7|attribute \"vlaue\" of \"config\" is ignored (did you mean "
        "\"value\"?)",
        "pmc|warning|pmc.xml:7|config \"halt_cap_warn_msg\" has no \"value\", so its text "
        "becomes empty",
        "pmc|warning|pmc.xml:8|text in \"trace_source\" is ignored"}},
      {"ignored attribute of the script",
       {{"top.xml", onePmcSource},
        {"pmc_trace.py", onOffScript},
        {"pmc.xml", sourceXml("pmc",
                              "  <script name=\"pmc_trace.py\" enable_func=\"on\" "
                              "disable_func=\"off\" enable_fnc=\"x\"/>\n")}},
       "",
       {"pmc|warning|pmc.xml:2|attribute \"enable_fnc\" of \"script\" is ignored"}},
      {"a second script",
       {{"top.xml", onePmcSource},
        {"pmc_trace.py", onOffScript},
        {"pmc.xml", sourceXml("pmc", scriptElement("pmc_trace.py", "on", "off") +
                                         scriptElement("other.py", "on", "off"))}},
       "",
       {"pmc|warning|pmc.xml:3|script element is ignored: the one on line 2 is used"}},
      {"a script in register mode",
       {{"top.xml", onePmcSource},
        {"pmc.xml", sourceXml("pmc", pmcRegisters + scriptElement("pmc_trace.py", "on", "off"))}},
       "",
       {"pmc|warning|pmc.xml:6|script element is ignored: the file declares register sets"}},
      {"ignored in the register sets",
       {{"top.xml", onePmcSource},
        {"pmc.xml",
         "<trace_source name=\"pmc\">\n"
         "  <register_set name=\"PMC_MMIO\" vaild=\"1\">\n"
         "    <register name=\"PMC_CFG\" offset=\"0x18\" rmw_msk=\"0x2\">\n"
         "      <field name=\"EN_DBG_MSG\" lsb=\"20\" widht=\"1\"/>\n"
         "      <feild name=\"X\" lsb=\"1\"/>\n"
         "    </register>\n"
         "    <regsiter name=\"PMC_SOFT_STRAP\"/>\n"
         "    <register name=\"VALUE\" offset=\"0x20\">0x100</register>\n"
         "  </register_set>\n"
         "</trace_source>\n"}},
       "",
       {"pmc|warning|pmc.xml:1|no register set holds register \"PMC_SOFT_STRAP\", so no "
        "configuration sets its field \"STH_DBG_MSG_EN\"",
        "pmc|warning|pmc.xml:2|attribute \"vaild\" of \"register_set\" is ignored (did you mean "
        "\"valid\"?)",
        "pmc|warning|pmc.xml:3|attribute \"rmw_msk\" of \"register\" is ignored (did you mean "
        "\"rmw_mask\"?)",
        "pmc|warning|pmc.xml:4|attribute \"widht\" of \"field\" is ignored (did you mean "
        "\"width\"?)",
        "pmc|warning|pmc.xml:5|element \"feild\" is ignored",
        "pmc|warning|pmc.xml:7|element \"regsiter\" is ignored",
        "pmc|warning|pmc.xml:8|text in \"register\" is ignored"}},
      {"a PMC field missing",
       {{"top.xml", onePmcSource},
        {"pmc.xml", sourceXml("pmc",
                              "  <register_set name=\"PMC_MMIO\">\n"
                              "    <register name=\"PMC_CFG\" offset=\"0x18\">"
                              "<field name=\"EN_DBG_MSG\" lsb=\"20\"/></register>\n"
                              "    <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\">"
                              "<field name=\"STH_DBG\" lsb=\"1\"/></register>\n"
                              "  </register_set>\n")}},
       "",
       {"pmc|warning|pmc.xml:1|register \"PMC_SOFT_STRAP\" has no field \"STH_DBG_MSG_EN\", so "
        "no configuration sets it"}},
      {"an instance name used twice",
       {{"top.xml", topLevelXml({{"pmc", "pmc.xml"}, {"pmc", "pmc.xml"}})},
        {"pmc.xml", sourceXml("pmc", pmcRegisters)}},
       "",
       {"pmc|warning|top.xml:3|instance name \"pmc\" is taken by the source on line 2, so this "
        "source never answers"}},
      {"config values that are not recognised",
       {{"top.xml", onePmcSource},
        {"pmc.xml", sourceXml("pmc", pmcRegisters + settingElement("check_halt_cap", "yes") +
                                         settingElement("check_halt_caps", "true") +
                                         "  <config value=\"nameless\"/>\n")}},
       "",
       {"pmc|warning|pmc.xml:6|config \"check_halt_cap\": value \"yes\" is neither \"true\" nor "
        "\"false\", so it is ignored",
        "pmc|warning|pmc.xml:7|config \"check_halt_caps\" is not a setting of this source",
        "pmc|warning|pmc.xml:8|config element without a \"name\" is ignored"}},
  });
}

TEST_F(CheckTest, TheJsonLineHasTheDocumentedShape) {
  // The two sources are chosen to give one problem of each level: the value "yes" is a warning,
  // and the missing gone.xml is an error. That explains the counts of 1 and 1 and the exit status
  // of 1 below.
  write({{"top.xml", topLevelXml({{"pmc", "pmc.xml"}, {"gone", "gone.xml"}})},
         {"pmc.xml", sourceXml("pmc", pmcRegisters + settingElement("check_halt_cap", "yes"))}});
  rapidjson::Document line;
  int status = -1;
  check(line, status);
  ASSERT_TRUE(line.IsObject());
  EXPECT_EQ(status, 1);
  // Looks a member up without the assertion that operator[] of RapidJSON raises for an absent one.
  // A missing member is recorded as a failure and answered with a null value, which is static so
  // that the returned reference stays valid after the lambda ends.
  const auto member = [&](const rapidjson::Value& object,
                          const char* key) -> const rapidjson::Value& {
    static const rapidjson::Value missing;
    const auto found = object.FindMember(key);
    EXPECT_NE(found, object.MemberEnd()) << key;
    return found != object.MemberEnd() ? found->value : missing;
  };
  // Used for the problems of the check and of each source, since both have the same shape. The
  // assertions inside leave the lambda alone, so the test still goes on to the other holders.
  const auto checkProblems = [&](const rapidjson::Value& holder) {
    const rapidjson::Value& problems = member(holder, "problems");
    ASSERT_TRUE(problems.IsArray());
    for (const rapidjson::Value& problem : problems.GetArray()) {
      ASSERT_TRUE(problem.IsObject());
      const std::string level = text(problem, "level");
      EXPECT_TRUE(level == "error" || level == "warning") << level;
      EXPECT_TRUE(member(problem, "file").IsString() || member(problem, "file").IsNull());
      EXPECT_TRUE(member(problem, "line").IsUint64() || member(problem, "line").IsNull());
      // A column from 1 where the line is known, null where it is not.
      EXPECT_TRUE(member(problem, "line").IsNull() ? member(problem, "column").IsNull()
                                                   : member(problem, "column").GetUint64() >= 1);
      // RapidJSON keeps members in the order of the text, so comparing the list of names checks
      // the order as well as the names. A member that is in neither list below makes the
      // comparison fail: whoever adds one to the report has to add it here at its place.
      std::vector<std::string> keys;
      for (const auto& entry : problem.GetObject()) keys.emplace_back(entry.name.GetString());
      // These six first, then, in this order, those of the others that apply to the problem.
      std::vector<std::string> expected{"level", "file", "line", "column", "text", "rule"};
      // The order of this list is the order demanded of the output. A name is expected just when
      // the problem has it, so this checks where an optional member stands but not whether it
      // ought to be there.
      for (const char* optional :
           {"lookup", "suggestion", "replaces", "stops", "range", "fix", "elementPath"}) {
        if (problem.HasMember(optional)) expected.emplace_back(optional);
      }
      EXPECT_EQ(keys, expected);
      EXPECT_TRUE(member(problem, "text").IsString());
    }
  };
  EXPECT_EQ(text(line, "cmd"), "check");
  EXPECT_TRUE(member(line, "ok").IsFalse());
  EXPECT_EQ(member(line, "errors").GetInt64(), 1);
  EXPECT_EQ(member(line, "warnings").GetInt64(), 1);
  checkProblems(line);
  const rapidjson::Value& sources = member(line, "sources");
  ASSERT_TRUE(sources.IsArray());
  ASSERT_EQ(sources.Size(), 2u);
  for (const rapidjson::Value& source : sources.GetArray()) {
    ASSERT_TRUE(source.IsObject());
    EXPECT_TRUE(member(source, "name").IsString());
    checkProblems(source);
  }
  EXPECT_EQ(text(sources[0], "name"), "pmc");
  EXPECT_EQ(fileName(sources[0], "file"), "pmc.xml");
  EXPECT_EQ(text(sources[0], "mode"), "register");
  EXPECT_EQ(text(sources[1], "name"), "gone");
  EXPECT_TRUE(member(sources[1], "file").IsNull());
  EXPECT_TRUE(member(sources[1], "mode").IsNull());
  // The file that the collateral lookup did not find is named, and the source stops there.
  ASSERT_EQ(member(sources[1], "problems").Size(), 1u);
  // The missing file is reported where it was asked for, so it belongs to source "gone" and not to
  // the check's own list. `lookup` carries the name as configPath gives it, without the folders
  // that were tried.
  const rapidjson::Value& notFound = member(sources[1], "problems")[0];
  EXPECT_EQ(text(notFound, "lookup"), "gone.xml");
  EXPECT_TRUE(member(notFound, "stops").IsTrue());
  // The member order of the line, as documented.
  std::vector<std::string> keys;
  for (const auto& entry : line.GetObject()) keys.emplace_back(entry.name.GetString());
  EXPECT_EQ(keys, (std::vector<std::string>{"cmd", "ok", "errors", "warnings", "sources",
                                            "problems", "file"}));
}

// Two sources naming one file read it twice; what the host reports of it is said once.
TEST_F(CheckTest, AFileThatTwoSourcesNameIsReportedOnce) {
  // Both entries have the same instance name and the same file, and the offset "0x18x" is not a
  // number, so the register is left out each time the file is read.
  write({{"top.xml", topLevelXml({{"pmc", "pmc.xml"}, {"pmc", "pmc.xml"}})},
         {"pmc.xml", sourceXml("pmc",
                               "  <register_set name=\"S\">\n"
                               "    <register name=\"PMC_CFG\" offset=\"0x18x\"/>\n"
                               "  </register_set>\n")}});
  rapidjson::Document line;
  int status = -1;
  check(line, status);
  ASSERT_TRUE(line.IsObject());
  const std::vector<std::string> rows = problemRows(line);
  // Counts just the rows about a register left out. The tree has other problems too, such as the
  // instance name that is taken, and those are not the subject here.
  const auto leftOut = std::count_if(rows.begin(), rows.end(), [](const std::string& row) {
    return row.find("left out") != std::string::npos;
  });
  EXPECT_EQ(leftOut, 1) << ::testing::PrintToString(rows);
}

TEST_F(CheckTest, PlainOutputIsAReportPerSource) {
  // One source in each mode, so both layouts of the report appear: the register source lists its
  // registers with their PMC fields, the script source ends in its error.
  write({{"top.xml", topLevelXml({{"pmc", "pmc.xml"}, {"pmc_script", "script.xml"}})},
         {"pmc.xml", sourceXml("pmc", pmcRegisters + settingElement("check_halt_cap", "ture"))},
         {"script.xml", sourceXml("pmc_script", scriptElement("missing.py", "on", "off"))}});
  const HarnessRun result = run("check");
  EXPECT_EQ(result.status, 1) << result.errors;
  const std::filesystem::path base = dir.path();
  // The whole output is compared character by character, so the expected text needs the full paths
  // of this run's folder. The column 40 can be counted in the line shown: `value="` ends at column
  // 39, and "ture" starts behind it. The tildes cover the four letters that the suggestion would
  // replace, while the script's error has a caret alone at column 17.
  const auto at = [&](const char* name) { return (base / name).string(); };
  // Each problem with its line, a caret under its column, and a suggestion as a fix-it.
  EXPECT_EQ(
      result.out,
      "check     FAILED: 2 sources, 1 error, 1 warning\n"
      "  top-level " +
          at("top.xml") +
          "\n"
          "  source    pmc\n"
          "    mode      register\n"
          "    file      " +
          at("pmc.xml") +
          "\n"
          "    registers PMC_MMIO: PMC_CFG (EN_DBG_MSG), PMC_SOFT_STRAP (STH_DBG_MSG_EN)\n" +
          "    " + at("pmc.xml") +
          ":6:40: warning: config \"check_halt_cap\": value \"ture\" is "
          "neither \"true\" nor \"false\", so it is ignored (did you mean \"true\"?) "
          "[PMC602]\n"
          "      6 |   <config name=\"check_halt_cap\" value=\"ture\"/>\n"
          "        |                                        ^~~~\n"
          "        |                                        true\n"
          "  source    pmc_script\n"
          "    mode      script\n"
          "    file      " +
          at("script.xml") +
          "\n"
          "    " +
          at("script.xml") + ":2:17: error: script \"missing.py\" not found (tried " +
          at("missing.py") +
          ") [PMC503]\n"
          "      2 |   <script name=\"missing.py\" enable_func=\"on\" disable_func=\"off\"/>\n"
          "        |                 ^\n");
}

TEST_F(CheckTest, ALongLineIsCutAroundTheColumnAndTabsKeepTheCaretInPlace) {
  // With 150 filler characters on both sides, the misspelt element is far from either end of the
  // line, so the excerpt has to be cut on both sides.
  const std::string before(150, 'x');
  write({{"top.xml", onePmcSource},
         {"pmc.xml", "<trace_source name=\"pmc\">\n" + pmcRegisters + "\t<!-- " + before +
                         " --><confg/><!-- " + before + " -->\n</trace_source>\n"}});
  const HarnessRun result = run("check");
  const std::string shown = "\t<!-- " + before + " --><confg/><!-- " + before + " -->";
  // The window: 40 characters before the column, 100 in all, "..." where the line goes on.
  const std::size_t column = shown.find("confg") + 1;
  // Worked through: the tab, "<!-- ", 150 letters, " -->" and "<" are 161 characters, so "confg"
  // is at column 162 and the window starts at index 121. It ends at 221, short of the line's 327
  // characters, hence "..." on the right too. The caret is indented by 43: three dots and the 40
  // characters before the column.
  const std::size_t start = column - 1 - 40;
  const std::string window =
      "..." + shown.substr(start, 100) + (start + 100 < shown.size() ? "..." : "");
  EXPECT_NE(result.out.find("      6 | " + window + "\n        | " + std::string(43, ' ') +
                            "^~~~~\n        | " + std::string(43, ' ') + "config\n"),
            std::string::npos)
      << result.out;

  // Without a cut, the line under the excerpt repeats the tab itself and puts a space for "<". The
  // caret then lines up whatever width the terminal gives a tab, which a fixed number of spaces
  // would not achieve.
  write({{"pmc.xml",
          "<trace_source name=\"pmc\">\n" + pmcRegisters + "\t<confg/>\n</trace_source>\n"}});
  EXPECT_NE(
      run("check").out.find("      6 | \t<confg/>\n        | \t ^~~~~\n        | \t config\n"),
      std::string::npos);

  // Deep in a line of megabytes the window is the same, in characters of two bytes too.
  std::string accents;
  // 300000 letters of two bytes make 600000 bytes on either side of the element. A window counted
  // in bytes would start at another place, and could cut a letter in half.
  for (int i = 0; i < 300000; ++i) accents += "\xC3\xA9";
  write({{"pmc.xml", "<trace_source name=\"pmc\">\n" + pmcRegisters + "<!-- " + accents +
                         " --><confg/><!-- " + accents + " -->\n</trace_source>\n"}});
  // The expected window is built in characters: 35 accented letters and the five of " --><" make
  // the 40 before the column, which are 75 bytes. Behind it "confg/><!-- " has 12 characters, so
  // 48 more letters fill the window up to 100. The caret's indent stays 43, as it counts
  // characters as well.
  std::string fortyBefore = " --><";
  for (int i = 0; i < 35; ++i) fortyBefore = "\xC3\xA9" + fortyBefore;
  std::string rest = "confg/><!-- ";
  for (int i = 0; i < 100 - 40 - 12; ++i) rest += "\xC3\xA9";
  EXPECT_NE(run("check").out.find("      6 | ..." + fortyBefore + rest + "...\n        | " +
                                  std::string(43, ' ') + "^~~~~\n"),
            std::string::npos);
}

TEST_F(CheckTest, ColourOnlyWhenAskedOrOnATerminalWithoutNoColor) {
  // The source has neither registers nor a script, so the report is sure to hold an error, whose
  // level word is what gets coloured.
  write({{"top.xml", onePmcSource}, {"pmc.xml", sourceXml("pmc", "")}});
  // The tests' output is a pipe: no colour by default, nor with NO_COLOR, but with always.
  EXPECT_EQ(run("check").out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run("check", "--color=never").out.find('\x1b'), std::string::npos);
  const std::string coloured = run("check", "--color=always").out;
  EXPECT_NE(coloured.find("\x1b[1;31merror:\x1b[0m"), std::string::npos) << coloured;
  // A value that the option does not know is a mistake in the command line, with status 2, and is
  // kept apart from the 1 of a check that found errors.
  EXPECT_EQ(run("check", "--color=sometimes").status, 2);

#if !defined(_WIN32)
  // On a terminal (script(1) gives the harness one): colour, but not with NO_COLOR set to a
  // text; an empty NO_COLOR counts as unset.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  // script(1) runs the harness on a pseudo-terminal and copies what it prints to the pipe that the
  // test reads; its own log goes to /dev/null. The variable is set for script and inherited by the
  // harness. The command stands in single quotes with the double quotes of the paths inside, so
  // neither path may contain a single quote. The answer is the output alone, as the exit status is
  // not under test here.
  const auto onTerminal = [&](const std::string& environment) {
    const std::string harness = quoted(harnessPath) + " --collateral-root " +
                                quoted(dir.path().string()) + " --top top.xml check";
    const std::string errorPath = (dir.path() / "stderr.txt").string();
    return pmc_test::runShellCommand("env " + environment + " script -qec '" + harness +
                                         "' /dev/null 2>" + quoted(errorPath),
                                     errorPath)
        .out;
  };
  EXPECT_NE(onTerminal("NO_COLOR=").find("\x1b[1;31merror:"), std::string::npos);
  EXPECT_EQ(onTerminal("NO_COLOR=1").find('\x1b'), std::string::npos);
#endif
}

// A config value that would clear the screen, set the window title, switch colours through the
// C1 CSI and begin a forged problem line; and what the plain output shows of it.
constexpr const char* hostileValue =
    "&#27;[2J&#27;]0;owned&#7;&#x9B;31mred&#10;    fake.xml:1: error: forged&#x7F;";
constexpr const char* hostileShown =
    "\\x1b[2J\\x1b]0;owned\\x07\\u009b31mred\\x0a    fake.xml:1: error: forged\\x7f";

// Where `out` holds a control character other than the newlines that end its lines and tabs
// (a byte below 0x20, 0x7F, or U+0080..U+009F in UTF-8), and what it is; empty when it holds none.
std::string rawControl(const std::string& out) {
  // Looks at bytes and not at characters. U+0080 to U+009F are the pairs 0xC2 0x80 to 0xC2 0x9F,
  // so a pair such as 0xC3 0xA9 for an accented letter passes. A carriage return is reported, as
  // just newline and tab are exempt.
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20, so that
    // every accented letter would be reported. The cast prevents that.
    const auto byte = static_cast<unsigned char>(out[i]);
    const bool c1 = byte == 0xC2 && i + 1 < out.size() &&
                    static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(out[i + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F || c1) {
      return "byte " + std::to_string(byte) + " at " + std::to_string(i) + " in: " + out;
    }
  }
  return {};
}

TEST_F(CheckTest, PlainOutputShowsTheControlCharactersOfTheFilesAsEscapes) {
  // The value reaches the check's report in "pmc", and a request's answer in "pmc2", whose
  // warning text it is.
  write(
      {{"top.xml", topLevelXml({{"pmc", "pmc.xml"}, {"pmc2", "pmc2.xml"}})},
       {"pmc.xml", sourceXml("pmc", pmcRegisters + settingElement("check_halt_cap", hostileValue))},
       {"pmc2.xml", sourceXml("pmc2", pmcRegisters + settingElement("check_halt_cap", "true") +
                                          settingElement("halt_cap_warn_msg", hostileValue))}});
  const std::string script = dir.write(
      "session.txt",
      "check\ninit\n"
      R"(request {"recipient":"pmc_cfg_api","requestType":"check-configurability","requestArguments":"{\"name\":\"pmc2\"}"})"
      "\n");
  // The second source has check_halt_cap set to true, and the target is said not to be haltable,
  // so the request is answered with the configured warning text. One session thus sends the value
  // through two different outputs: the check's report and the request's answer.
  const HarnessRun result = run("", "--halt-capable no --script " + quoted(script));
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(rawControl(result.out), "");
  // The forged line stays inside the warning's own line, and the answer on the request's.
  const std::string warning = "    " + (dir.path() / "pmc.xml").string() +
                              ":6:40: warning: config \"check_halt_cap\": value \"" + hostileShown +
                              "\" is neither \"true\" nor \"false\", so it is ignored [PMC602]\n";
  // Below it the file's line, whose character references stay as the file writes them.
  const std::string fileLine =
      std::string("      6 |   <config name=\"check_halt_cap\" value=\"") + hostileValue + "\"/>\n";
  // The warning and the excerpt are searched as one text, so nothing may stand between them. The
  // leading newline makes sure that the warning begins a line.
  const std::size_t shown = result.out.find("\n" + warning + fileLine);
  EXPECT_NE(shown, std::string::npos) << result.out;
  // The next source must start right after the caret line. The inner searches find the "|" line
  // below the excerpt and the newline that ends it, and one more is the start of the following
  // line. A suggestion line, or a further line made from the value, would push "pmc2" down and
  // fail this.
  EXPECT_EQ(result.out.find("  source    pmc2\n"),
            result.out.find(
                '\n', result.out.find("        |", shown + warning.size() + fileLine.size())) +
                1)
      << result.out;
  EXPECT_NE(
      result.out.find("\ninit      true\nrequest   status 0: " + std::string(hostileShown) + "\n"),
      std::string::npos)
      << result.out;
  // The forged text does appear inside the warning, so the search is for it at the start of a
  // line, which is where it would pass for a problem of its own.
  EXPECT_EQ(result.out.find("\n    fake.xml"), std::string::npos) << result.out;

  // --json keeps the value exact, as JSON escapes.
  rapidjson::Document line;
  int status = -1;
  check(line, status);
  EXPECT_EQ(status, 0);
  // The rows come from parsed JSON, so the escapes are real characters again, with U+009B as its
  // two bytes. The literal is split behind \x9B because a hexadecimal escape in C++ takes every
  // hexadecimal digit that follows: the "31" of "31mred" would be drawn into it.
  EXPECT_TRUE(rowsMatch(problemRows(line),
                        {"pmc|warning|pmc.xml:6|config \"check_halt_cap\": value \"\x1b[2J\x1b]0;"
                         "owned\x07\xC2\x9B"
                         "31mred\n    fake.xml:1: error: forged\x7F\" is"}));
}

TEST(HarnessCheckTest, TheBundledExamplesAreCleanInBothFileModesWithoutATarget) {
  // A check needs no target, nor a target configuration service.
  for (const std::string options :
       {"--collateral-target test", "--config-dir config --target absent --no-target-config"}) {
    SCOPED_TRACE(options);
    // The two option sets reach the examples by different ways, once through a collateral target
    // and once through a configuration folder. The second also names a target that is absent and
    // switches the target configuration off, which a check must not mind.
    const HarnessRun result = runHarness("--json " + options + " check");
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::vector<rapidjson::Document> lines = commandLines(result.out, "check");
    ASSERT_EQ(lines.size(), 1u) << result.out;
    const rapidjson::Document& line = lines.front();
    EXPECT_TRUE(line["ok"].IsTrue());
    EXPECT_EQ(line["errors"].GetInt64(), 0);
    EXPECT_EQ(line["warnings"].GetInt64(), 0);
    // An empty list of expected rows matches just an empty report, so a warning that creeps into
    // the examples fails here with its text, where the counts above would give a number alone.
    EXPECT_TRUE(rowsMatch(problemRows(line), {}));
    ASSERT_EQ(line["sources"].Size(), 2u);
    EXPECT_EQ(text(line["sources"][0], "mode"), "register");
    EXPECT_EQ(text(line["sources"][1], "mode"), "script");
    EXPECT_EQ(fileName(line["sources"][1], "script"), "pmc_trace.py");
  }
}

TEST_F(CheckTest, AFailedInitSaysWhyWithoutTheLogSwitches) {
  write({{"top.xml", onePmcSource},
         {"pmc.xml", sourceXml("pmc", scriptElement("missing.py", "on", "off"))}});
  // The reason is the same sentence that the check prints for this problem, place included, but
  // without the rule's code in brackets. Column 17 is where the value of the script's `name`
  // begins.
  const std::string problem = (dir.path() / "pmc.xml").string() +
                              ":2:17: error: script \"missing.py\" not found (tried " +
                              (dir.path() / "missing.py").string() + ")";
  const HarnessRun plain = run("init");
  // An init that answers false is still a command that was carried out, so the status is 0. Of the
  // two commands used here, the check is the one whose findings turn into an exit status.
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "init      false\n  reason: " + problem +
                           "; run \"pmc-host check\" for every problem\n");
  EXPECT_EQ(plain.errors, "");

  const HarnessRun json = run("init", "--json");
  EXPECT_EQ(json.status, 0);
  const std::vector<rapidjson::Document> lines = commandLines(json.out, "init");
  ASSERT_EQ(lines.size(), 1u) << json.out;
  EXPECT_TRUE(lines[0]["result"].IsFalse());
  EXPECT_EQ(text(lines[0], "reason"), problem);

  // The reason is the error initialisation stopped at, not an earlier source's error that it
  // passed (a source that would produce nothing).
  write({{"top.xml", topLevelXml({{"quiet", "quiet.xml"}, {"pmc", "pmc.xml"}})},
         {"quiet.xml", sourceXml("quiet", "  <register_set name=\"S\"/>\n")}});
  // The file pmc.xml from above is still in place, so the second source fails in the same way, and
  // the output must be identical although another source with an error now comes before it.
  EXPECT_EQ(run("init").out, plain.out);

  // A successful init says nothing more.
  write({{"top.xml", onePmcSource}});
  // This replaces the script source by a valid register source of the same name, so the one-source
  // top.xml written just above now initialises.
  write({{"pmc.xml", sourceXml("pmc", pmcRegisters)}});
  EXPECT_EQ(run("init").out, "init      true\n");
  EXPECT_EQ(run("init", "--json").out, "{\"cmd\":\"init\",\"result\":true}\n");
}

TEST_F(CheckTest, ASessionFailsWhenOneOfItsChecksFindsAnError) {
  write({{"top.xml", onePmcSource},
         {"pmc.xml", sourceXml("pmc", pmcRegisters + settingElement("check_halt_cap", "yes"))}});
  // The script checks at its start and at its end, with other commands between, so that the status
  // can be seen to cover the whole session and not just the last command.
  const std::string script = dir.write("session.txt", "check\ninit\nname\ncheck\n");
  const HarnessRun warned = run("", "--json --script " + quoted(script));
  EXPECT_EQ(warned.status, 0) << warned.out;
  EXPECT_EQ(commandLines(warned.out, "check").size(), 2u);

  // Without registers the file has an error and no longer a mere warning. The status becomes 1,
  // yet both checks and the "name" between them are still answered: an error does not end the
  // session.
  write({{"pmc.xml", sourceXml("pmc", "")}});
  const HarnessRun failed = run("", "--json --script " + quoted(script));
  EXPECT_EQ(failed.status, 1) << failed.out;
  EXPECT_EQ(commandLines(failed.out, "check").size(), 2u);
  EXPECT_EQ(commandLines(failed.out, "name").size(), 1u);
}

TEST_F(CheckTest, APlugInWithoutTheCheckStillLoadsAndSaysItCannotCheck) {
  write({{"top.xml", onePmcSource}, {"pmc.xml", sourceXml("pmc", pmcRegisters)}});
  // Both commands run against the same plug-in and the same valid files, so the failure of the
  // check can come from nothing but the absent entry point. Loading and initialising must not
  // depend on that function. The problem belongs to no file, hence "-:0".
  const HarnessRun result = run("init check", "--json --plugin " + quoted(PMC_NO_CHECK_PLUGIN));
  EXPECT_EQ(result.status, 1) << result.errors;
  const std::vector<rapidjson::Document> inits = commandLines(result.out, "init");
  ASSERT_EQ(inits.size(), 1u) << result.out << result.errors;
  EXPECT_TRUE(inits[0]["result"].IsTrue());
  const std::vector<rapidjson::Document> checks = commandLines(result.out, "check");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_TRUE(rowsMatch(problemRows(checks[0]),
                        {"|error|-:0|the plug-in has no entry point \"checkSourceConfigApi\", so "
                         "it cannot check its files"}));

  // A failed init then has no reason to give.
  write({{"pmc.xml", sourceXml("pmc", "")}});
  // The reason printed by a failed init in the earlier test is missing here, as this plug-in has
  // no check to supply it. The whole output is compared, so an empty "reason" line would fail too.
  EXPECT_EQ(run("init", "--plugin " + quoted(PMC_NO_CHECK_PLUGIN)).out, "init      false\n");
}

TEST_F(CheckTest, EveryLevelOfTheCentralLookupCanBeTried) {
  // top.xml at every depth below the root, each listing a source named after its depth.
  const std::vector<std::vector<std::string>> levels = {
      {"T", "V", "S", "L"}, {"T", "V", "S"}, {"T", "V"}, {"T"}, {}};
  // The paths run from the most specific folder, T/V/S/L, up to the root itself. Both loops below
  // and the list in the final error depend on this order.
  std::vector<std::filesystem::path> depths;
  for (const std::vector<std::string>& level : levels) {
    std::filesystem::path folder = dir.path();
    for (const std::string& component : level) folder /= component;
    depths.push_back(folder / "top.xml");
    const std::string relative = std::filesystem::relative(depths.back(), dir.path()).string();
    // The number in the source's name is the depth of the folder, from "at_4" down to "at_0", so
    // the report itself tells which of the five files was read. The x.xml they name does not
    // exist, which is an error of the source but leaves its name in the report.
    write({{relative, topLevelXml({{"at_" + std::to_string(level.size()), "x.xml"}})}});
  }
  const std::string options =
      "--collateral-target T --collateral-variant V --collateral-stepping S "
      "--collateral-seclevel L";
  for (std::size_t i = 0; i < depths.size(); ++i) {
    SCOPED_TRACE(depths[i].string());
    rapidjson::Document line;
    int status = -1;
    check(line, status, options);
    ASSERT_TRUE(line.IsObject());
    ASSERT_EQ(line["sources"].Size(), 1u);
    EXPECT_EQ(text(line["sources"][0], "name"), "at_" + std::to_string(levels[i].size()));
    std::error_code error;
    // Taking away the file that has just answered makes the next round fall through to the level
    // above. The options stay the same throughout, so what changes is solely which files are left.
    std::filesystem::remove(depths[i], error);
  }
  // With none left, the error names every path that was tried, the most specific first.
  rapidjson::Document line;
  int status = -1;
  check(line, status, options);
  ASSERT_TRUE(line.IsObject());
  std::string tried;
  for (const std::filesystem::path& path : depths) {
    tried += (tried.empty() ? "" : ", ") + path.string();
  }
  // The expected row includes the closing parenthesis, so although a row may be cut short, the
  // list of tried paths must be complete and hold nothing more.
  EXPECT_TRUE(rowsMatch(problemRows(line),
                        {"|error|-:0|top-level file \"top.xml\" not found (tried " + tried + ")"}));
}

TEST(HarnessCheckTest, ThePlugInsOwnFallbackKeepsTargetTestAndTakesTheOtherDefaults) {
  // <build>/targets is where the plug-in looks without a central manager; a folder of a name of
  // its own keeps this test apart from the bundled examples there.
  std::random_device seed;
  // The random number keeps two runs of the tests in the same build folder from writing to, or
  // deleting, the same variant.
  const std::string variant = "check_variant_" + std::to_string(seed());
  const std::filesystem::path test = std::filesystem::path(binaryDir) / "targets" / "test";
  // Declared before the first file is created, so the folder is removed also when an ASSERT below
  // leaves the test early. It holds the variant's folder and not "test", whose other contents have
  // to survive. The overload with an error code does not throw for a file that cannot be removed,
  // which matters inside a destructor.
  struct Cleanup {
    std::filesystem::path folder;
    ~Cleanup() {
      std::error_code error;
      std::filesystem::remove_all(folder, error);
    }
  } cleanup{test / variant};
  std::error_code error;
  std::filesystem::create_directories(test / variant / "S" / "L", error);
  // The two files are told apart by their content: the deep one lists no source, the shallow one a
  // source named "shallow". Each stream is a temporary that closes at the end of its statement, so
  // the files are complete on disk before the harness starts.
  std::ofstream(test / variant / "S" / "L" / "fallback_top.xml") << topLevelXml({});
  std::ofstream(test / variant / "fallback_top.xml") << topLevelXml({{"shallow", "x.xml"}});

  // No collateral root is given, which leaves the lookup to the plug-in. The target is called
  // "elsewhere", but the files are below "test": finding them shows that the plug-in keeps its own
  // target while it takes the variant, the stepping and the security level from the options.
  const std::string options =
      "--json --top fallback_top.xml --collateral-target elsewhere "
      "--collateral-variant " +
      variant + " ";
  const HarnessRun deep =
      runHarness(options + "--collateral-stepping S --collateral-seclevel L check");
  const std::vector<rapidjson::Document> deepLines = commandLines(deep.out, "check");
  ASSERT_EQ(deepLines.size(), 1u) << deep.out << deep.errors;
  // No source at all means that the file in S/L was read and not the one above it. A top-level
  // file with an empty list is no error, so the status is 0.
  EXPECT_EQ(deepLines[0]["sources"].Size(), 0u);
  EXPECT_EQ(deep.status, 0);

  // There is no folder for the stepping "other", so the lookup has to go up to the variant's file.
  // The status is not compared, since the x.xml of that file is missing and makes the check fail
  // anyway.
  const HarnessRun shallow = runHarness(options + "--collateral-stepping other check");
  const std::vector<rapidjson::Document> shallowLines = commandLines(shallow.out, "check");
  ASSERT_EQ(shallowLines.size(), 1u) << shallow.out << shallow.errors;
  ASSERT_EQ(shallowLines[0]["sources"].Size(), 1u);
  EXPECT_EQ(text(shallowLines[0]["sources"][0], "name"), "shallow");
}
}  // namespace

namespace {
// A tree full of mistakes of every place: the top-level file, a source's file, a missing file.
void writeBrokenTree(const ConfigurationFiles& files) {
  // Four problems in all, and each has a file, a line and a column: the attribute "tpye" and the
  // missing gone.xml in top.xml, "confg" and the value "yes" in pmc.xml. That is one error and
  // three warnings, numbers the tests below state again, so a change here has to be carried over
  // to them.
  files.write({{"top.xml",
                "<trace_sources>\n"
                "  <trace_source instanceName=\"pmc\" configPath=\"pmc.xml\" tpye=\"pmc\"/>\n"
                "  <trace_source instanceName=\"gone\" configPath=\"gone.xml\"/>\n"
                "</trace_sources>\n"},
               {"pmc.xml", "<trace_source name=\"pmc\">\n" + pmcRegisters +
                               "  <confg name=\"check_halt_cap\"/>\n"
                               "  <config name=\"check_halt_cap\" value=\"yes\"/>\n"
                               "</trace_source>\n"}});
}

TEST(HarnessCheckTest, GccLinesMatchTheCommonProblemMatcherWithFileLineAndColumn) {
  const ConfigurationFiles files;
  writeBrokenTree(files);
  const std::string top = (files.dir.path() / "top.xml").string();
  const HarnessRun gcc = runHarness("check --format=gcc " + quoted(top));
  EXPECT_EQ(gcc.status, 1) << gcc.errors;
  rapidjson::Document json;
  int status = -1;
  files.check(json, status);
  ASSERT_TRUE(json.IsObject());
  // Every problem of the JSON report, as the matcher should read it from its line.
  std::vector<std::string> expected;
  // Reads line and column without a check for null, which works because every problem of this tree
  // has a place. The rule's code is appended to the text, since the matcher's last group takes
  // everything up to the end of the line.
  const auto add = [&](const rapidjson::Value& holder) {
    for (const rapidjson::Value& problem : holder["problems"].GetArray()) {
      expected.push_back(text(problem, "file") + "|" + std::to_string(problem["line"].GetUint()) +
                         "|" + std::to_string(problem["column"].GetUint()) + "|" +
                         text(problem, "level") + "|" + text(problem, "text") + " [" +
                         text(problem, "rule") + "]");
    }
  };
  add(json);
  for (const rapidjson::Value& source : json["sources"].GetArray()) add(source);
  ASSERT_EQ(expected.size(), 4u);

  // The groups are file, line, column, level and message. The first is greedy and gives back just
  // as much as the numbers need, so a colon in the path, as in a Windows drive, stays part of the
  // file's name.
  const std::regex matcher(R"(^(.*):(\d+):(\d+):\s+(warning|error):\s+(.*)$)");
  std::vector<std::string> matched;
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < gcc.out.size(); start = end + 1) {
    end = gcc.out.find('\n', start);
    lines.push_back(gcc.out.substr(start, end - start));
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "check     FAILED: 2 sources, 1 error, 3 warnings");
  // The last line is the summary, which does not have the form of a problem, so the loop stops one
  // short of it. Every line before it has to match as a whole: an excerpt or a heading between the
  // problems would fail here.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(lines[i], parts, matcher)) << lines[i];
    matched.push_back(parts[1].str() + "|" + parts[2].str() + "|" + parts[3].str() + "|" +
                      parts[4].str() + "|" + parts[5].str());
  }
  // Both lists are sorted because the formats are compared by what they report and not by the
  // order in which they do so.
  std::sort(expected.begin(), expected.end());
  std::sort(matched.begin(), matched.end());
  EXPECT_EQ(matched, expected);

  // A problem that no file holds names the harness instead.
  const HarnessRun missing =
      runHarness("check --format=gcc " + quoted((files.dir.path() / "none" / "top.xml").string()));
  EXPECT_EQ(missing.status, 1);
  // rfind with position 0 can find the text at the very start or not at all, so this tests that
  // the output begins with it.
  EXPECT_EQ(missing.out.rfind("pmc-host: error: top-level file \"top.xml\" not found (tried ", 0),
            0u)
      << missing.out;
  EXPECT_NE(missing.out.find(") [PMC101]\ncheck     FAILED: 0 sources, 1 error, 0 warnings\n"),
            std::string::npos)
      << missing.out;
}

TEST(HarnessCheckTest, TheTopLevelFileCanBeGivenAsThePathOfTheCheck) {
  const ConfigurationFiles files;
  writeBrokenTree(files);
  const std::string top = (files.dir.path() / "top.xml").string();
  rapidjson::Document byRoot;
  int status = -1;
  // The run with the collateral root is the yardstick, and its rows and status are compared with
  // those of each other way to name the file.
  files.check(byRoot, status);
  // The same findings from the path alone, options before or after "check", and --top beside.
  for (const std::string& arguments :
       {"--json check " + quoted(top), "check --json " + quoted(top),
        "--json --collateral-root " + quoted(files.dir.path().string()) + " check top.xml"}) {
    SCOPED_TRACE(arguments);
    const HarnessRun run = runHarness(arguments);
    EXPECT_EQ(run.status, status) << run.errors;
    const std::vector<rapidjson::Document> lines = commandLines(run.out, "check");
    ASSERT_EQ(lines.size(), 1u) << run.out << run.errors;
    EXPECT_EQ(problemRows(lines[0]), problemRows(byRoot));
  }
  // A check takes one file, and the words after it are commands.
  EXPECT_EQ(runHarness("check " + quoted(top) + " " + quoted(top)).status, 2);
  // The word after the path must be taken as the next command, so "name" gets its own answer even
  // though the check before it finds an error.
  const HarnessRun then = runHarness("--json check " + quoted(top) + " name");
  EXPECT_EQ(commandLines(then.out, "name").size(), 1u) << then.out << then.errors;
}
// One tree with every rule of what the check knows about the target: the register model, the
// trace steps' writes and the scripts, register mode in one file and one source per script rule.
struct TargetFinding {
  // The order of the members is relied on: the expected table and the three formats below all fill
  // the struct by position. `file` is the name without its folder, and `line` and `column` count
  // from 1.
  std::string code;
  std::string level;
  std::string file;
  std::size_t line;
  std::size_t column;
};

// The column of `needle` on line `line` of `text`, from 1, plus `past`.
std::size_t columnOf(const std::string& text, std::size_t line, const std::string& needle,
                     std::size_t past = 0) {
  std::size_t start = 0;
  for (std::size_t i = 1; i < line; ++i) start = text.find('\n', start) + 1;
  const std::string lineText = text.substr(start, text.find('\n', start) - start);
  const std::size_t at = lineText.find(needle);
  EXPECT_NE(at, std::string::npos) << needle << " on line " << line;
  return at + 1 + past;
}

TEST(HarnessCheckTest, EveryTargetRuleOfOneTreeIsReportedInEveryFormatInOneRun) {
  const std::string registers =
      "<trace_source name=\"pmc\">\n"
      "  <register_set name=\"PMC_MMIO\">\n"
      "    <register name=\"PMC_CFG\" offset=\"0x18\" value=\"0x1\">\n"
      "      <field name=\"EN_DBG_MSG\" lsb=\"20\" width=\"4\"/>\n"
      "      <field name=\"OTHER\" lsb=\"22\" width=\"2\"/>\n"
      "      <field name=\"EN_DBG_MSG\" lsb=\"3\"/>\n"
      "    </register>\n"
      "    <register name=\"PMC_CFG\" offset=\"0x19\"/>\n"
      "    <register name=\"PMC_CTL\" offset=\"0x20\" value=\"0x5\" rmw_mask=\"0x1\"/>\n"
      "  </register_set>\n"
      "  <register_set name=\"PMC_STRAPS\" valid=\"0\">\n"
      "    <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\"><field name=\"STH_DBG_MSG_EN\" "
      "lsb=\"1\"/></register>\n"
      "    <register name=\"PMC_CTL\" offset=\"0x44\"/>\n"
      "  </register_set>\n"
      "</trace_source>\n";
  // All script sources ask for the same two functions, so the difference lies in the Python files.
  // missing.py has neither the name "enable_pmc_tracing" nor a `disable` without parameters.
  // latin.py has the byte 0xE9 and no encoding declaration, while Python reads source as UTF-8 by
  // default. imported.py may get the function from its star import, so its absence is a note and
  // not an error.
  const auto scriptSource = [](const std::string& name, const std::string& script) {
    return sourceXml(name, pmc_test::scriptElement(script, "enable_pmc_tracing", "disable"));
  };
  const ConfigurationFiles files;
  files.write({{"top.xml", topLevelXml({{"pmc", "pmc.xml"},
                                        {"missing", "missing.xml"},
                                        {"latin", "latin.xml"},
                                        {"imported", "imported.xml"}})},
               {"pmc.xml", registers},
               {"missing.xml", scriptSource("missing", "missing.py")},
               {"missing.py", "def enable():\n    pass\n\n\ndef disable(level):\n    pass\n"},
               {"latin.xml", scriptSource("latin", "latin.py")},
               {"latin.py",
                "# D\xE9"
                "bogage\ndef enable_pmc_tracing():\n    pass\n"},
               {"imported.xml", scriptSource("imported", "imported.py")},
               {"imported.py", "from tasks import *\ndef disable():\n    pass\n"}});
  // The same texts as in the files, kept so that the expected columns are computed from what was
  // written. A change in the layout of scriptElement then moves both sides together.
  const std::string missing = scriptSource("missing", "missing.py");
  const std::string latin = scriptSource("latin", "latin.py");
  const std::string imported = scriptSource("imported", "imported.py");
  // Findings about a script are expected at the attribute in the XML file that names the file or
  // function, not in the Python file. The needle for PMC506 ends in a quote because "disable"
  // alone would first hit the attribute name "disable_func". The table has 2 errors, 9 warnings
  // and 3 notes, which the summary line is compared with further down.
  const std::vector<TargetFinding> expected = {
      {"PMC404", "note", "pmc.xml", 3, columnOf(registers, 3, "0x1\"")},
      {"PMC409", "note", "pmc.xml", 4, columnOf(registers, 4, "<field", 1)},
      {"PMC402", "warning", "pmc.xml", 5, columnOf(registers, 5, "<field", 1)},
      {"PMC403", "warning", "pmc.xml", 6, columnOf(registers, 6, "<field", 1)},
      {"PMC405", "warning", "pmc.xml", 8, columnOf(registers, 8, "<register", 1)},
      {"PMC407", "warning", "pmc.xml", 8, columnOf(registers, 8, "0x19")},
      {"PMC406", "warning", "pmc.xml", 8, columnOf(registers, 8, "0x19")},
      {"PMC410", "warning", "pmc.xml", 9, columnOf(registers, 9, "0x5")},
      {"PMC305", "warning", "pmc.xml", 11, columnOf(registers, 11, "0\">")},
      {"PMC408", "warning", "pmc.xml", 13, columnOf(registers, 13, "<register", 1)},
      {"PMC505", "error", "missing.xml", 2, columnOf(missing, 2, "enable_pmc_tracing")},
      {"PMC506", "warning", "missing.xml", 2, columnOf(missing, 2, "disable\"")},
      {"PMC507", "error", "latin.xml", 2, columnOf(latin, 2, "latin.py")},
      {"PMC508", "note", "imported.xml", 2, columnOf(imported, 2, "enable_pmc_tracing")},
  };
  // Brings the findings of every format into one form, such as "PMC404 note pmc.xml:3:51", so that
  // a single sorted list serves for all comparisons.
  const auto described = [](const TargetFinding& f) {
    return f.code + " " + f.level + " " + f.file + ":" + std::to_string(f.line) + ":" +
           std::to_string(f.column);
  };
  std::vector<std::string> wanted;
  for (const TargetFinding& finding : expected) wanted.push_back(described(finding));
  std::sort(wanted.begin(), wanted.end());

  // --json: each problem with its level, line and column.
  rapidjson::Document line;
  int status = -1;
  files.check(line, status);
  EXPECT_EQ(status, 1);
  std::vector<std::string> json;
  for (const rapidjson::Value& source : line["sources"].GetArray()) {
    for (const rapidjson::Value& problem : source["problems"].GetArray()) {
      json.push_back(
          described({text(problem, "rule"), text(problem, "level"), fileName(problem, "file"),
                     static_cast<std::size_t>(problem["line"].GetInt64()),
                     static_cast<std::size_t>(problem["column"].GetInt64())}));
    }
  }
  std::sort(json.begin(), json.end());
  EXPECT_EQ(json, wanted);

  // gcc and plain: "FILE:LINE:COLUMN: LEVEL: TEXT [CODE]", the plain lines indented.
  for (const char* format : {"--format=gcc", ""}) {
    SCOPED_TRACE(format);
    const HarnessRun run = files.run("check", format);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> found;
    // The file's name may hold no slash, backslash or space, so the group takes what follows the
    // last folder and skips the indent of the plain lines. Searching instead of matching allows
    // the path in front, and lines without a rule's code at the end, such as headings and
    // excerpts, are passed over.
    const std::regex report(
        R"(([^/\\ ]+\.xml):(\d+):(\d+): (error|warning|note): .* \[(PMC\d+)\]$)");
    std::istringstream lines(run.out);
    for (std::string text; std::getline(lines, text);) {
      std::smatch match;
      if (!std::regex_search(text, match, report)) continue;
      found.push_back(
          described({match[5], match[4], match[1], static_cast<std::size_t>(std::stoul(match[2])),
                     static_cast<std::size_t>(std::stoul(match[3]))}));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, wanted) << run.out;
    EXPECT_NE(run.out.find("4 sources, 2 errors, 9 warnings, 3 notes"), std::string::npos)
        << run.out;
  }

  // SARIF: a result per problem at its rule's level and its region's start.
  const HarnessRun sarif = files.run("check", "--format=sarif");
  // SARIF output is one JSON document for the whole run and not one per line, so it is parsed
  // directly and not through commandLines.
  rapidjson::Document log;
  log.Parse(sarif.out.c_str());
  ASSERT_TRUE(log.IsObject()) << sarif.out;
  std::vector<std::string> results;
  for (const rapidjson::Value& result : log["runs"][0]["results"].GetArray()) {
    const rapidjson::Value& location = result["locations"][0]["physicalLocation"];
    results.push_back(described(
        {result["ruleId"].GetString(), result["level"].GetString(),
         std::filesystem::path(location["artifactLocation"]["uri"].GetString()).filename().string(),
         static_cast<std::size_t>(location["region"]["startLine"].GetInt64()),
         static_cast<std::size_t>(location["region"]["startColumn"].GetInt64())}));
  }
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, wanted);
}
}  // namespace

namespace {
// Two attributes that no reader looks at, each with a sure fix; a comment suppresses the first.
const std::string suppressedPmc =
    "<trace_source name=\"pmc\">\n"
    "  <register_set name=\"PMC_MMIO\">\n"
    "    <!-- pmc-check: disable=attribute-ignored; the board tool reads it -->\n"
    "    <register name=\"PMC_CFG\" offset=\"0x18\" rmw_msk=\"0xFFFFFFFF\"><field "
    "name=\"EN_DBG_MSG\" lsb=\"20\"/></register>\n"
    "    <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\" rmw_msk=\"0xFFFFFFFF\"><field "
    "name=\"STH_DBG_MSG_EN\" lsb=\"1\"/></register>\n"
    "  </register_set>\n"
    "</trace_source>\n";

// Goes on one character after each hit, so overlapping hits count too: "aa" occurs twice in "aaa".
// The tests use it to see that a finding is printed exactly once, which a plain find could not
// tell.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(CheckTest, ASuppressedFindingIsKeptOnlyWhereAFormatCanMarkIt) {
  write({{"top.xml", onePmcSource}, {"pmc.xml", suppressedPmc}});
  // What each text format shows: the one finding that counts, and the counts without the other.
  struct Shown {
    const char* format;
    const char* counted;     // what stands for the finding that counts
    const char* suppressed;  // what would stand for the suppressed one
    std::size_t findings;
  };
  const Shown shown[] = {
      {"--format=gcc", "pmc.xml:5:51: warning:", "pmc.xml:4:44", 1},
      {"", "pmc.xml:5:51: warning:", "pmc.xml:4:44", 1},
      {"--format=github", "line=5,col=51", "line=4", 1},
      {"--format=checkstyle", "<error line=\"5\" column=\"51\"", "line=\"4\"", 1},
  };
  for (const Shown& c : shown) {
    SCOPED_TRACE(c.format);
    const HarnessRun result = run(std::string("check ") + c.format);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(occurrences(result.out, c.counted), c.findings) << result.out;
    EXPECT_EQ(occurrences(result.out, c.suppressed), 0u) << result.out;
    // The totals are looked for in the gcc and plain forms alone. They must say one warning, so a
    // suppressed finding is left out of the count and not just out of the lines.
    if (std::string(c.format).find("github") == std::string::npos &&
        std::string(c.format).find("checkstyle") == std::string::npos) {
      EXPECT_NE(result.out.find("0 errors, 1 warning\n"), std::string::npos) << result.out;
    }
  }

  rapidjson::Document line;
  int status = -1;
  check(line, status);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(line.IsObject());
  // The count and the list differ on purpose: the list keeps both findings, and `warnings` counts
  // the one that is not suppressed. Whoever counts the entries has to leave out those marked as
  // suppressed.
  EXPECT_EQ(line["warnings"].GetUint64(), 1u);
  const rapidjson::Value& problems = line["sources"][0]["problems"];
  ASSERT_EQ(problems.Size(), 2u);
  EXPECT_TRUE(problems[0]["suppressed"].IsTrue());
  // The reason is what the comment in the file says behind the semicolon, without the space before
  // it. It comes back unchanged here and in SARIF.
  EXPECT_EQ(text(problems[0], "justification"), "the board tool reads it");
  EXPECT_EQ(text(problems[0], "elementPath"),
            "trace_source/register_set[@name='PMC_MMIO']/register[@name='PMC_CFG']");
  EXPECT_FALSE(problems[1].HasMember("suppressed"));
  EXPECT_FALSE(problems[1].HasMember("justification"));

  const HarnessRun sarif = run("check --format=sarif");
  rapidjson::Document log;
  log.Parse(sarif.out.c_str());
  ASSERT_TRUE(log.IsObject()) << sarif.out;
  const rapidjson::Value& results = log["runs"][0]["results"];
  ASSERT_EQ(results.Size(), 2u);
  // An ASSERT, because the next lines index into the member, and RapidJSON's operator[] must not
  // be used for a name that is absent.
  ASSERT_TRUE(results[0].HasMember("suppressions"));
  EXPECT_EQ(text(results[0]["suppressions"][0], "kind"), "inSource");
  EXPECT_EQ(text(results[0]["suppressions"][0], "justification"), "the board tool reads it");
  EXPECT_FALSE(results[0].HasMember("fixes"));  // --fix leaves it, so no fix is offered
  EXPECT_FALSE(results[1].HasMember("suppressions"));

  // --fix makes the fix that counts and leaves the suppressed finding as it stands.
  EXPECT_EQ(run("check --fix --format=gcc").status, 0);
  std::ifstream fixed(dir.path() / "pmc.xml", std::ios::binary);
  // The file is read in binary mode and compared byte for byte, so a fix that touched line ends or
  // other parts of the file would show. The additional parentheses around the first iterator are
  // needed: without them C++ takes the line for the declaration of a function.
  const std::string after((std::istreambuf_iterator<char>(fixed)),
                          std::istreambuf_iterator<char>());
  std::string expected = suppressedPmc;
  // The search starts at PMC_SOFT_STRAP and so passes the suppressed attribute on the line before.
  // The 7 is the length of "rmw_msk"; everything else in the expected text, the comment included,
  // is the original.
  const std::size_t second = expected.find("rmw_msk", expected.find("PMC_SOFT_STRAP"));
  expected.replace(second, 7, "rmw_mask");
  EXPECT_EQ(after, expected);
}
}  // namespace
