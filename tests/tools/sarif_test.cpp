// The SARIF log of `pmc-host check --format=sarif`: read back and compared, rule by rule and
// result by result, both as sarifLog builds it from a report and as the harness prints it for
// configuration files; and every log checked by the SARIF SDK's own validator (its multitool,
// which scripts/sarif_validator.sh installs into the build tree).
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "pmc_cfg_api/version.h"
#include "support/shell_command.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"
#include "tools/check/check_report.h"
#include "tools/check/check_rules.h"
#include "tools/render/sarif_log.h"
#include "util/host_path.h"

namespace {
using pmc_harness::CheckProblem;
using pmc_harness::CheckReport;
using pmc_test::scriptElement;
using pmc_test::settingElement;
using pmc_test::sourceXml;
using pmc_test::topLevelXml;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The harness's narrow path of the UTF-8 `text`: its bytes on POSIX, the ANSI code page's on
// Windows.
std::string narrowOf(const std::string& text) {
  std::string narrow;
  EXPECT_TRUE(pmc_cfg_api::narrowPath(std::filesystem::u8path(text), narrow)) << text;
  return narrow;
}

// `text` parsed as one JSON document, its encoding checked; a parse error fails the test and
// leaves the document null.
rapidjson::Document parsed(const std::string& text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
  if (document.HasParseError()) {
    ADD_FAILURE() << "not one JSON text (error " << document.GetParseError() << " at "
                  << document.GetErrorOffset() << "): " << text;
    document.SetNull();
  }
  return document;
}

// The member at `path` ("runs.0.tool.driver.name": keys, and indices of arrays), or null.
const rapidjson::Value* at(const rapidjson::Value& root, const std::string& path) {
  const rapidjson::Value* value = &root;
  std::size_t start = 0;
  while (value != nullptr && start <= path.size()) {
    std::size_t end = path.find('.', start);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(start, end - start);
    start = end + 1;
    if (value->IsArray()) {
      const std::size_t index = std::strtoul(step.c_str(), nullptr, 10);
      value = index < value->Size() ? &(*value)[static_cast<rapidjson::SizeType>(index)] : nullptr;
    } else if (value->IsObject()) {
      const auto member = value->FindMember(step.c_str());
      value = member != value->MemberEnd() ? &member->value : nullptr;
    } else {
      value = nullptr;
    }
  }
  return value;
}

// The string at `path`, "-" when there is none, "<not a string>" for another type.
std::string textAt(const rapidjson::Value& root, const std::string& path) {
  const rapidjson::Value* value = at(root, path);
  if (value == nullptr) return "-";
  if (!value->IsString()) return "<not a string>";
  return std::string(value->GetString(), value->GetStringLength());
}

// The unsigned number at `path`, 0 when there is none.
std::uint64_t numberAt(const rapidjson::Value& root, const std::string& path) {
  const rapidjson::Value* value = at(root, path);
  return value != nullptr && value->IsUint64() ? value->GetUint64() : 0;
}

// A result of a log as the tests compare it:
//   "RULE#INDEX LEVEL BASE:URI@LINE:COLUMN | TEXT"
// INDEX "=" when the rule index names the result's own rule among `rules`, the run's rules;
// "-" for what the result leaves out; the location part is "nowhere" without locations. A fix
// follows as " fix L:C-L:C=TEXT".
std::string resultRow(const rapidjson::Value& result, const rapidjson::Value* rules) {
  const rapidjson::Value* index = at(result, "ruleIndex");
  const std::string id = textAt(result, "ruleId");
  // "=" where the index names the rule of the result's id in the run's rules, so that the rows
  // do not change with every rule added to the table; the index itself where it names another.
  std::string indexText = "-";
  if (index != nullptr) {
    const rapidjson::SizeType n = static_cast<rapidjson::SizeType>(index->GetUint64());
    const bool names = rules != nullptr && rules->IsArray() && n < rules->Size() &&
                       textAt((*rules)[n], "id") == id;
    indexText = names ? "=" : std::to_string(index->GetUint64());
  }
  std::string row = id + "#" + indexText + " " + textAt(result, "level") + " ";
  const rapidjson::Value* locations = at(result, "locations");
  if (locations == nullptr) {
    row += "nowhere";
  } else {
    const std::string place = "locations.0.physicalLocation.";
    row += textAt(result, place + "artifactLocation.uriBaseId") + ":" +
           textAt(result, place + "artifactLocation.uri") + "@" +
           std::to_string(numberAt(result, place + "region.startLine")) + ":" +
           std::to_string(numberAt(result, place + "region.startColumn"));
  }
  row += " | " + textAt(result, "message.text");
  if (at(result, "fixes") != nullptr) {
    const std::string change = "fixes.0.artifactChanges.0.";
    const std::string region = change + "replacements.0.deletedRegion.";
    row += " fix " + std::to_string(numberAt(result, region + "startLine")) + ":" +
           std::to_string(numberAt(result, region + "startColumn")) + "-" +
           std::to_string(numberAt(result, region + "endLine")) + ":" +
           std::to_string(numberAt(result, region + "endColumn")) + "=" +
           textAt(result, change + "replacements.0.insertedContent.text");
    // The change is to the result's own file.
    EXPECT_EQ(textAt(result, change + "artifactLocation.uri"),
              textAt(result, "locations.0.physicalLocation.artifactLocation.uri"));
  }
  return row;
}

// Every result of the log's one run, as resultRow gives them.
std::vector<std::string> resultRows(const rapidjson::Value& log) {
  std::vector<std::string> rows;
  const rapidjson::Value* results = at(log, "runs.0.results");
  if (results == nullptr || !results->IsArray()) {
    ADD_FAILURE() << "the run has no results array";
    return rows;
  }
  const rapidjson::Value* rules = at(log, "runs.0.tool.driver.rules");
  for (const rapidjson::Value& result : results->GetArray()) {
    rows.push_back(resultRow(result, rules));
  }
  return rows;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The validator's program, installed by the script on the first call; empty, with the reason in
// `reason`, when it cannot be installed.
std::string validatorProgram(std::string& reason) {
  static const std::pair<std::string, std::string> installed = [] {
#if defined(_WIN32)
    return std::make_pair(std::string(), std::string("it is installed on Linux only"));
#else
    pmc_test::TempDir scratch;
    const std::string errorPath = (scratch.path() / "stderr.txt").string();
    const pmc_test::ShellRun run =
        pmc_test::runShellCommand("bash " + quoted(PMC_SARIF_VALIDATOR_SCRIPT) + " " +
                                      quoted(PMC_SARIF_VALIDATOR_DIR) + " 2>" + quoted(errorPath),
                                  errorPath);
    std::string program = run.out;
    while (!program.empty() && (program.back() == '\n' || program.back() == '\r')) {
      program.pop_back();
    }
    if (!run.started || run.status != 0 || program.empty()) {
      return std::make_pair(std::string(), "scripts/sarif_validator.sh failed: " + run.errors);
    }
    return std::make_pair(program, std::string());
#endif
  }();
  reason = installed.second;
  return installed.first;
}

// Validates each log with the SARIF validator against the SARIF 2.1.0 schema, in one run, with
// the results of every level. An error fails the test, and so does a warning other than the one
// for the tool's home page, which the harness has none of. The validator passes over a log that
// it cannot read into its object model without a word, and its exit status says only whether
// it ran; so the test also requires a result about each log, which every log it read has (at
// least the note that the run gives no version control details). With `forCodeScanning` the
// rules of GitHub's code scanning apply too, which want a location with a line for every
// result. Skips, saying why, when the validator cannot be installed; in CI (CI set) that fails
// instead, but on Windows, for which the validator has no build here.
void validate(const std::vector<std::string>& logs, bool forCodeScanning = false) {
  std::string reason;
  const std::string program = validatorProgram(reason);
  if (program.empty()) {
#if !defined(_WIN32)
    // The Windows build's logs are those of the same code, which CI validates on Linux.
    if (std::getenv("CI") != nullptr) FAIL() << "the SARIF validator is needed in CI: " << reason;
#endif
    GTEST_SKIP() << "the SARIF validator cannot be installed: " << reason;
  }
  pmc_test::TempDir scratch;
  std::string command = quoted(program) + " validate";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const std::string name = "log" + std::to_string(i) + ".sarif";
    command += " " + quoted(scratch.write(name, logs[i]));
    names.push_back("/" + name);  // as the end of its URI
  }
  const std::string schema = program.substr(0, program.find_last_of('/') + 1) + "sarif-2.1.0.json";
  const std::string outPath = (scratch.path() / "validation.sarif").string();
  const std::string errorPath = (scratch.path() / "stderr.txt").string();
  command += " --json-schema " + quoted(schema) + " --output " + quoted(outPath) + " --rule-kind " +
             (forCodeScanning ? "\"Sarif;Ghas\"" : "Sarif") + " --level \"Error;Warning;Note\" 2>" +
             quoted(errorPath);
  const pmc_test::ShellRun run = pmc_test::runShellCommand(command, errorPath);
  ASSERT_TRUE(run.started && run.status == 0) << command << "\n" << run.out << run.errors;

  const rapidjson::Document validation = parsed(readFile(outPath));
  const rapidjson::Value* results = at(validation, "runs.0.results");
  ASSERT_TRUE(results != nullptr && results->IsArray()) << run.out;
  std::vector<bool> read(logs.size(), false);
  for (const rapidjson::Value& result : results->GetArray()) {
    const std::string uri = textAt(result, "locations.0.physicalLocation.artifactLocation.uri");
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool ofLog = uri.size() >= names[i].size() &&
                         uri.compare(uri.size() - names[i].size(), names[i].size(), names[i]) == 0;
      read[i] = read[i] || ofLog;
    }
    std::string level = textAt(result, "level");
    if (level == "-") level = "warning";
    const bool homePage = textAt(result, "message.id") == "Warning_ProvideToolnformationUri";
    if (level == "error" || (level == "warning" && !homePage)) {
      std::string arguments;
      const rapidjson::Value* list = at(result, "message.arguments");
      for (std::size_t a = 0; list != nullptr && list->IsArray() && a < list->Size(); ++a) {
        arguments += " " + textAt(*list, std::to_string(a));
      }
      ADD_FAILURE() << uri << ": " << level << " " << textAt(result, "ruleId") << " "
                    << textAt(result, "message.id") << arguments;
    }
  }
  for (std::size_t i = 0; i < logs.size(); ++i) {
    EXPECT_TRUE(read[i]) << "the validator said nothing about " << names[i].substr(1) << ":\n"
                         << logs[i] << "\n"
                         << run.out;
  }
}

CheckProblem problemAt(const std::string& file, std::size_t line, std::size_t column,
                       const std::string& rule, const std::string& text) {
  CheckProblem problem;
  problem.file = file;
  problem.line = line;
  problem.column = column;
  problem.rule = rule;
  const pmc_harness::CheckRule* known = pmc_harness::findCheckRule(rule);
  problem.level = known != nullptr ? known->level : pmc_cfg_api::RuleLevel::warning;
  problem.text = text;
  return problem;
}

CheckProblem suggesting(CheckProblem problem, const std::string& replaces,
                        const std::string& suggestion) {
  problem.replaces = replaces;
  problem.suggestion = suggestion;
  return problem;
}

// `problem` with the edits the check made for its suggestion, one for each range given as
// {line, column, end line, end column}.
CheckProblem fixing(CheckProblem problem, const std::vector<std::vector<std::size_t>>& ranges) {
  for (const std::vector<std::size_t>& range : ranges) {
    pmc_cfg_api::Edit edit;
    edit.range.start.line = range[0];
    edit.range.start.column = range[1];
    edit.range.end.line = range[2];
    edit.range.end.column = range[3];
    edit.text = problem.suggestion;
    problem.fix.push_back(edit);
  }
  return problem;
}

// The replacements of the result's one fix: "L:C-L:C=TEXT", one for each.
std::vector<std::string> replacementsOf(const rapidjson::Value& result) {
  std::vector<std::string> rows;
  const rapidjson::Value* list = at(result, "fixes.0.artifactChanges.0.replacements");
  for (std::size_t i = 0; list != nullptr && list->IsArray() && i < list->Size(); ++i) {
    const std::string region = std::to_string(i) + ".deletedRegion.";
    rows.push_back(std::to_string(numberAt(*list, region + "startLine")) + ":" +
                   std::to_string(numberAt(*list, region + "startColumn")) + "-" +
                   std::to_string(numberAt(*list, region + "endLine")) + ":" +
                   std::to_string(numberAt(*list, region + "endColumn")) + "=" +
                   textAt(*list, std::to_string(i) + ".insertedContent.text"));
  }
  return rows;
}

TEST(SarifLogTest, TheDriverIsPmcHostWithEveryRule) {
  const rapidjson::Document log = parsed(pmc_harness::sarifLog(CheckReport(), "/cfg/"));
  EXPECT_EQ(textAt(log, "version"), "2.1.0");
  EXPECT_EQ(textAt(log, "$schema"), "https://json.schemastore.org/sarif-2.1.0.json");
  const rapidjson::Value* runs = at(log, "runs");
  ASSERT_TRUE(runs != nullptr && runs->IsArray());
  EXPECT_EQ(runs->Size(), 1u);
  EXPECT_EQ(textAt(log, "runs.0.tool.driver.name"), "pmc-host");
  EXPECT_EQ(textAt(log, "runs.0.tool.driver.version"), PMC_CFG_API_VERSION_TEXT);
  EXPECT_EQ(textAt(log, "runs.0.columnKind"), "unicodeCodePoints");
  const rapidjson::Value* rules = at(log, "runs.0.tool.driver.rules");
  ASSERT_TRUE(rules != nullptr && rules->IsArray());
  ASSERT_EQ(rules->Size(), pmc_harness::checkRuleCount());
  for (std::size_t i = 0; i < pmc_harness::checkRuleCount(); ++i) {
    const pmc_harness::CheckRule& expected = pmc_harness::checkRules()[i];
    SCOPED_TRACE(expected.code);
    const rapidjson::Value& rule = (*rules)[static_cast<rapidjson::SizeType>(i)];
    EXPECT_EQ(textAt(rule, "id"), expected.code);
    EXPECT_EQ(textAt(rule, "name"), expected.name);
    EXPECT_EQ(textAt(rule, "shortDescription.text"), expected.summary);
    EXPECT_EQ(textAt(rule, "fullDescription.text"), expected.help);
    EXPECT_EQ(textAt(rule, "help.text"), expected.help);
    EXPECT_EQ(textAt(rule, "defaultConfiguration.level"), pmc_cfg_api::levelName(expected.level));
  }
  EXPECT_TRUE(resultRows(log).empty());
  EXPECT_EQ(at(log, "runs.0.invocations.0.executionSuccessful")->GetBool(), true);
}

struct PlaceCase {
  const char* what;
  std::string baseFolder;
  CheckProblem problem;
  std::string baseUri;  // of SRCROOT, "-" for none
  std::string result;   // as resultRow gives it
};

TEST(SarifLogTest, EachProblemIsAResultWithItsRuleAndItsPlaceBelowTheBase) {
  // Narrow paths, whose characters SARIF writes in UTF-8 on every system.
  const std::string root = narrowOf("/cfg/my dir \xC3\xA9/");
  const std::string rootUri = "file:///cfg/my%20dir%20%C3%A9/";
  const std::vector<PlaceCase> cases = {
      {"a file in the base folder", root,
       problemAt(root + "top.xml", 3, 5, "PMC702", "attribute \"colour\" is ignored"), rootUri,
       "PMC702#= warning SRCROOT:top.xml@3:5 | attribute \"colour\" is ignored"},
      {"a folder below it, its name encoded", root,
       problemAt(root + narrowOf("sub dir/\xC3\xA9t\xC3\xA9 #1.xml"), 2, 1, "PMC101", "not found"),
       rootUri, "PMC101#= error SRCROOT:sub%20dir/%C3%A9t%C3%A9%20%231.xml@2:1 | not found"},
      {"a colon, which would read as a scheme", root,
       problemAt(root + "a:b.xml", 1, 1, "PMC103", "malformed"), rootUri,
       "PMC103#= error SRCROOT:a%3Ab.xml@1:1 | malformed"},
      {"a file outside the base folder, by its own URI", root,
       problemAt("/elsewhere/x y.xml", 4, 2, "PMC101", "not found"), rootUri,
       "PMC101#= error -:file:///elsewhere/x%20y.xml@4:2 | not found"},
      {"a file outside it, its name encoded in UTF-8", root,
       problemAt(narrowOf("/elsewhere/caf\xC3\xA9.xml"), 4, 2, "PMC101", "not found"), rootUri,
       "PMC101#= error -:file:///elsewhere/caf%C3%A9.xml@4:2 | not found"},
      {"a base folder's sibling of a longer name", "/cfg/a",
       problemAt("/cfg/ab/x.xml", 1, 1, "PMC101", "not found"), "file:///cfg/a/",
       "PMC101#= error -:file:///cfg/ab/x.xml@1:1 | not found"},
      {"no file: no location", root, problemAt("", 0, 0, "PMC203", "no host API"), rootUri,
       "PMC203#= error nowhere | no host API"},
      {"a line without a column", root,
       problemAt(root + "top.xml", 7, 0, "PMC201", "no configPath"), rootUri,
       "PMC201#= error SRCROOT:top.xml@7:0 | no configPath"},
      {"a whole file: its first line", root,
       problemAt(root + "top.xml", 0, 0, "PMC304", "nothing produced"), rootUri,
       "PMC304#= error SRCROOT:top.xml@1:0 | nothing produced"},
      {"a rule the table lacks has no index", root,
       problemAt(root + "top.xml", 1, 1, "PMC999", "new"), rootUri,
       "PMC999#- warning SRCROOT:top.xml@1:1 | new"},
      {"a text of bytes that are not UTF-8 is repaired", root,
       problemAt(root + "top.xml", 1, 1, "PMC703", "bad \xFF byte"), rootUri,
       "PMC703#= warning SRCROOT:top.xml@1:1 | bad \xEF\xBF\xBD byte"},
      {"a suggestion replaces its text, counted in characters", root,
       fixing(suggesting(problemAt(root + "top.xml", 4, 9, "PMC602", "did you mean \"true\"?"),
                         "tr\xC3\xBC"
                         "e",
                         "true"),
              {{4, 9, 4, 13}}),
       rootUri, "PMC602#= warning SRCROOT:top.xml@4:9 | did you mean \"true\"? fix 4:9-4:13=true"},
      {"a suggestion without the check's edits: no fix", root,
       suggesting(problemAt(root + "top.xml", 2, 4, "PMC701", "element ignored"), "registr_set",
                  "register_set"),
       rootUri, "PMC701#= warning SRCROOT:top.xml@2:4 | element ignored"},
      {"Windows paths, drive and backslashes", "C:\\cfg\\",
       problemAt("C:\\cfg\\sub\\top.xml", 1, 2, "PMC702", "ignored"), "file:///C:/cfg/",
       "PMC702#= warning SRCROOT:sub/top.xml@1:2 | ignored"},
      {"a share's path", "\\\\server\\share\\cfg\\",
       problemAt("\\\\server\\share\\cfg\\top.xml", 1, 2, "PMC702", "ignored"),
       "file://server/share/cfg/", "PMC702#= warning SRCROOT:top.xml@1:2 | ignored"},
      {"dot segments are resolved", "/cfg/x/../y/./",
       problemAt("/cfg/y/z/../top.xml", 1, 2, "PMC702", "ignored"), "file:///cfg/y/",
       "PMC702#= warning SRCROOT:top.xml@1:2 | ignored"},
      {"no base folder: every file by its own URI", "",
       problemAt("/cfg/top.xml", 1, 2, "PMC702", "ignored"), "-",
       "PMC702#= warning -:file:///cfg/top.xml@1:2 | ignored"},
  };
  std::vector<std::string> logs;
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    CheckReport report;
    report.problems.push_back(c.problem);
    logs.push_back(pmc_harness::sarifLog(report, c.baseFolder));
    const rapidjson::Document log = parsed(logs.back());
    EXPECT_EQ(textAt(log, "runs.0.originalUriBaseIds.SRCROOT.uri"), c.baseUri);
    EXPECT_EQ(resultRows(log), std::vector<std::string>{c.result});
  }
  validate(logs);
}

TEST(SarifLogTest, AnElementsNewNameIsOneFixOfItsStartAndEndTag) {
  CheckReport report;
  report.problems.push_back(
      fixing(suggesting(problemAt("/cfg/pmc.xml", 2, 4, "PMC701", "element ignored"), "registr_set",
                        "register_set"),
             {{2, 4, 2, 15}, {5, 5, 5, 16}}));
  report.problems.push_back(fixing(
      suggesting(problemAt("/cfg/pmc.xml", 6, 4, "PMC701", "element ignored"), "Config", "config"),
      {{6, 4, 6, 10}}));
  const std::string text = pmc_harness::sarifLog(report, "/cfg/");
  const rapidjson::Document log = parsed(text);
  const rapidjson::Value* results = at(log, "runs.0.results");
  ASSERT_TRUE(results != nullptr && results->IsArray() && results->Size() == 2u) << text;
  EXPECT_EQ(replacementsOf((*results)[0]),
            (std::vector<std::string>{"2:4-2:15=register_set", "5:5-5:16=register_set"}));
  EXPECT_EQ(textAt((*results)[0], "fixes.0.description.text"),
            "Replace \"registr_set\" with \"register_set\".");
  EXPECT_EQ(at((*results)[0], "fixes.1"), nullptr);
  EXPECT_EQ(replacementsOf((*results)[1]), std::vector<std::string>{"6:4-6:10=config"});
  validate({text});
}

TEST(SarifLogTest, ASuppressedProblemIsAResultWithAnInSourceSuppression) {
  struct Case {
    const char* what;
    bool suppressed;
    const char* justification;
    const char* kind;    // of its suppression, "-" for none
    const char* reason;  // "-" for none
  };
  const Case cases[] = {
      {"with its reason", true, "the board tool reads it", "inSource", "the board tool reads it"},
      {"without one", true, "", "inSource", "-"},
      {"not suppressed", false, "", "-", "-"},
  };
  CheckReport report;
  for (const Case& c : cases) {
    CheckProblem problem = problemAt("/cfg/pmc.xml", 3, 5, "PMC702", c.what);
    problem.suppressed = c.suppressed;
    problem.justification = c.justification;
    report.problems.push_back(problem);
  }
  const std::string text = pmc_harness::sarifLog(report, "/cfg/");
  const rapidjson::Document log = parsed(text);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string result = "runs.0.results." + std::to_string(i);
    EXPECT_EQ(textAt(log, result + ".message.text"), cases[i].what);
    EXPECT_EQ(textAt(log, result + ".suppressions.0.kind"), cases[i].kind);
    EXPECT_EQ(textAt(log, result + ".suppressions.0.justification"), cases[i].reason);
    EXPECT_EQ(at(log, result + ".suppressions.1"), nullptr);
  }
  validate({text});
}

TEST(SarifLogTest, ARelativeBaseFolderIsTakenFromTheWorkingDirectory) {
  CheckReport report;
  report.file = "./top.xml";
  report.problems.push_back(problemAt("./sub/../top.xml", 1, 2, "PMC702", "ignored"));
  const rapidjson::Document log = parsed(pmc_harness::sarifLog(report, "./"));
  const std::string base = textAt(log, "runs.0.originalUriBaseIds.SRCROOT.uri");
  EXPECT_EQ(base.compare(0, 8, "file:///"), 0) << base;
  EXPECT_EQ(base.back(), '/') << base;
  EXPECT_EQ(base.find("/./"), std::string::npos) << base;
  EXPECT_EQ(resultRows(log),
            std::vector<std::string>{"PMC702#= warning SRCROOT:top.xml@1:2 | ignored"});
}

// The harness run on files in a fresh directory, as a user would.
class HarnessSarifTest : public ::testing::Test {
 protected:
  void write(const std::vector<std::pair<std::string, std::string>>& files) const {
    for (const auto& [path, content] : files) EXPECT_FALSE(dir.write(path, content).empty());
  }

  // Runs "check --format=sarif FILE" with `options` before it and answers its log, which must be
  // the only thing on standard output; `status` gets the exit status.
  std::string check(const std::string& file, int& status, const std::string& options = "") const {
    const std::string errorPath = (dir.path() / "stderr.txt").string();
    const pmc_test::ShellRun run = pmc_test::runWithoutLogSwitches(
        PMC_HOST_EXE, options + " check --format=sarif " + quoted(file), errorPath);
    EXPECT_TRUE(run.started);
    status = run.status;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    return run.out;
  }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  pmc_test::TempDir dir;
};

using pmc_test::pmcRegisters;

TEST_F(HarnessSarifTest, CleanFilesGiveALogWithoutResults) {
  write({{"top.xml", topLevelXml({{"pmc", "pmc.xml"}})},
         {"pmc.xml", sourceXml("pmc", pmcRegisters)}});
  int status = -1;
  const std::string text = check(path("top.xml"), status);
  EXPECT_EQ(status, 0);
  const rapidjson::Document log = parsed(text);
  EXPECT_EQ(textAt(log, "runs.0.tool.driver.name"), "pmc-host");
  EXPECT_TRUE(resultRows(log).empty());
  validate({text}, true);
}

TEST_F(HarnessSarifTest, EveryMistakeIsAResultAtItsPlace) {
#if defined(_WIN32)
  const std::string folder = "my dir";  // the shell's code page may not hold the accent
  const std::string folderUri = "my%20dir";
#else
  const std::string folder = "my dir \xC3\xA9";
  const std::string folderUri = "my%20dir%20%C3%A9";
#endif
  // Line 2 names the source's file in the folder and adds an attribute that no reader takes.
  const std::string sourceLine = "  <trace_source instanceName=\"pmc\" configPath=\"" + folder +
                                 "/pmc.xml\" type=\"pmc\" colour=\"red\"/>\n";
  const std::string scriptLine = scriptElement("nothere.py", "enable", "disable");
  const std::string settingLine = settingElement("check_halt_capp", "true");
  write({{"top.xml", "<trace_sources>\n" + sourceLine +
                         "  <trace_source instanceName=\"other\" configPath=\"missing.xml\"/>\n"
                         "</trace_sources>\n"},
         {folder + "/pmc.xml",
          sourceXml("pmc", "  <registr_set name=\"PMC_MMIO\"/>\n" + scriptLine + settingLine)}});
  int status = -1;
  const std::string text = check(path("top.xml"), status);
  EXPECT_EQ(status, 1);
  const rapidjson::Document log = parsed(text);
  const std::string base = textAt(log, "runs.0.originalUriBaseIds.SRCROOT.uri");
  EXPECT_EQ(base.compare(0, 8, "file:///"), 0) << base;
  EXPECT_EQ(base.back(), '/') << base;

  // Columns count characters: the accent of the folder's name, two bytes, is one.
  const std::size_t accentExtra = folder == "my dir" ? 0 : 1;
  const auto column = [](const std::string& line, const char* word) {
    return std::to_string(line.find(word) + 1);
  };
  const std::vector<std::string> rows = resultRows(log);
  const std::vector<std::string> expected = {
      "PMC702#= warning SRCROOT:top.xml@2:" +
          std::to_string(sourceLine.find("colour") + 1 - accentExtra),
      "PMC701#= warning SRCROOT:" + folderUri + "/pmc.xml@2:4",
      "PMC503#= error SRCROOT:" + folderUri + "/pmc.xml@3:" + column(scriptLine, "nothere"),
      "PMC601#= warning SRCROOT:" + folderUri +
          "/pmc.xml@4:" + column(settingLine, "check_halt_capp"),
      "PMC101#= error SRCROOT:top.xml@3:" + column("  <trace_source instanceName=\"other\" "
                                                   "configPath=\"missing.xml\"/>",
                                                   "missing"),
  };
  ASSERT_EQ(rows.size(), expected.size()) << text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].compare(0, expected[i].size() + 1, expected[i] + " "), 0)
        << rows[i] << "\nexpected it to start with\n"
        << expected[i];
  }
  // The misspelt setting's name is replaced by the one meant, in the same characters.
  const std::string settingAt = column(settingLine, "check_halt_capp");
  const std::string settingEnd = std::to_string(settingLine.find("check_halt_capp") + 1 +
                                                std::string("check_halt_capp").size());
  EXPECT_NE(rows[3].find(" fix 4:" + settingAt + "-4:" + settingEnd + "=check_halt_cap"),
            std::string::npos)
      << rows[3];
  EXPECT_NE(rows[2].find("nothere.py"), std::string::npos) << rows[2];
  validate({text}, true);
}

#if !defined(_WIN32)
TEST_F(HarnessSarifTest, AFileNameThatIsNotUtf8IsItsBytesInTheUri) {
  // "caf\xE9": Latin-1 bytes, which name the file although they are no UTF-8; a sibling of the
  // same spelling once repaired would make the name ambiguous.
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string uri;
  };
  const Case cases[] = {
      {"the one file of that spelling", {"caf\xE9"}, "SRCROOT:caf%E9/pmc.xml@1:2"},
      {"in a folder of another that spells alike: the names the check found",
       {"caf\xE9", "caf\xE8"},
       "SRCROOT:caf%EF%BF%BD/pmc.xml@1:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pmc_test::TempDir folder;
    for (const std::string& name : c.names) {
      folder.write(name + "/pmc.xml", sourceXml("pmc", ""));
    }
    folder.write("top.xml", topLevelXml({{"pmc", c.names.front() + "/pmc.xml"}}));
    const std::string errorPath = (folder.path() / "stderr.txt").string();
    const pmc_test::ShellRun run = pmc_test::runWithoutLogSwitches(
        PMC_HOST_EXE, "check --format=sarif " + quoted((folder.path() / "top.xml").string()),
        errorPath);
    const rapidjson::Document log = parsed(run.out);
    const std::vector<std::string> rows = resultRows(log);
    ASSERT_FALSE(rows.empty()) << run.out;
    EXPECT_EQ(rows[0].compare(0, 9, "PMC303#= "), 0) << rows[0];
    EXPECT_NE(rows[0].find(" " + c.uri + " "), std::string::npos) << rows[0];
    validate({run.out}, true);
  }
}
#endif

TEST_F(HarnessSarifTest, AProblemOfNoFileAndACheckThatCannotRunHaveNoLocation) {
  write({{"top.xml", topLevelXml({{"pmc", "pmc.xml"}})},
         {"pmc.xml", sourceXml("pmc", pmcRegisters)}});
  int status = -1;
  const std::string missing = check(path("nothere.xml"), status);
  EXPECT_EQ(status, 1);
  const rapidjson::Document missingLog = parsed(missing);
  const std::vector<std::string> missingRows = resultRows(missingLog);
  ASSERT_EQ(missingRows.size(), 1u) << missing;
  EXPECT_EQ(missingRows[0].rfind("PMC101#= error nowhere | top-level file \"nothere.xml\"", 0), 0)
      << missingRows[0];

  const std::string unavailable =
      check(path("top.xml"), status, "--plugin " + quoted(PMC_NO_CHECK_PLUGIN));
  EXPECT_EQ(status, 1);
  const rapidjson::Document unavailableLog = parsed(unavailable);
  const std::vector<std::string> unavailableRows = resultRows(unavailableLog);
  ASSERT_EQ(unavailableRows.size(), 1u) << unavailable;
  EXPECT_EQ(unavailableRows[0].rfind("PMC001#= error nowhere | ", 0), 0) << unavailableRows[0];
  const rapidjson::Value* ran = at(unavailableLog, "runs.0.invocations.0.executionSuccessful");
  ASSERT_NE(ran, nullptr);
  EXPECT_TRUE(ran->IsFalse());
  validate({missing, unavailable});
}
}  // namespace
