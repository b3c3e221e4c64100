// The check of the configuration files through the API object and its entry point: it agrees
// with initialisation on every fixture the tests use, leaves the checked object as it was, and
// reports where each problem stands.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "api_test_fixture.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "util/json_text.h"

namespace pmc_api_test {
namespace {
using pmc_test::scriptElement;
using pmc_test::sourceXml;
using pmc_test::topLevelXml;

// The problems of a check report, each as "SOURCE|LEVEL|FILE:LINE|TEXT" (SOURCE empty for the
// top-level file's, FILE the file's name alone or "-", LINE 0 when unknown), and the errors among
// them; `parsed` false when the report is not the JSON object the check writes.
struct ReportRows {
  // Starts false so that an early return leaves it so. It turns true once the text parses as an
  // object, and false again if a "problems" or "sources" array is missing.
  bool parsed = false;
  int errors = 0;
  int nothingProduced = 0;  // errors of a source whose configurations would write nothing
  std::vector<std::string> rows;
};

// The value of a string member, or "-" when findStringMember yields null. The length is passed
// along so that a NUL inside the value does not cut it short.
std::string member(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* found = pmc_cfg_api::findStringMember(object, key);
  if (found == nullptr) return "-";
  return std::string(found->GetString(), found->GetStringLength());
}

ReportRows readReport(const std::string& report) {
  ReportRows read;
  rapidjson::Document document;
  document.Parse(report.data(), report.size());
  if (document.HasParseError() || !document.IsObject()) return read;
  read.parsed = true;
  // Serves the document and its sources alike, since both hold a "problems" array. A holder
  // without one marks the report as unparsed, while rows already gathered stay.
  const auto addRows = [&](const rapidjson::Value& holder, const std::string& source) {
    const auto problems = holder.FindMember("problems");
    if (problems == holder.MemberEnd() || !problems->value.IsArray()) {
      read.parsed = false;
      return;
    }
    for (const rapidjson::Value& problem : problems->value.GetArray()) {
      const std::string level = member(problem, "level");
      if (level == "error") ++read.errors;
      // rfind with position 0 can match at the start only, so this is a prefix test. Such an error
      // counts in both `errors` and `nothingProduced`, which lets a test ask whether the two are
      // equal.
      if (level == "error" &&
          member(problem, "text").rfind("the source produces nothing", 0) == 0) {
        ++read.nothingProduced;
      }
      const std::string file = member(problem, "file");
      const auto line = problem.FindMember("line");
      // The line may be JSON null, on which GetUint would assert, so the type is tested first and
      // 0 stands for unknown.
      const unsigned number =
          line != problem.MemberEnd() && line->value.IsUint() ? line->value.GetUint() : 0;
      // Only the last path component goes into the row, because the folder is a temporary one
      // whose name an expected row could not contain. The "-" of a missing file passes unchanged.
      read.rows.push_back(source + "|" + level + "|" +
                          (file == "-" ? file : std::filesystem::path(file).filename().string()) +
                          ":" + std::to_string(number) + "|" + member(problem, "text"));
    }
  };
  addRows(document, "");
  const auto sources = document.FindMember("sources");
  if (sources == document.MemberEnd() || !sources->value.IsArray()) {
    read.parsed = false;
    return read;
  }
  for (const rapidjson::Value& source : sources->value.GetArray()) {
    addRows(source, member(source, "name"));
  }
  return read;
}

// Binary mode keeps the bytes as they are on disk, with no line-end translation. A file that
// cannot be opened reads as an empty string, not as a failure.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One set of files that an API object initialises from: below its configuration folder, which
// is also the root of the central collateral manager unless `central` is false.
struct AgreementCase {
  // Labels the case in failure output, but also steers the test: the prefix "schema fixture" is
  // counted there, and "source file a device" gets a symbolic link. The cases are filled by
  // position, so the order of these members matters.
  std::string what;
  // Path relative to the configuration folder, then text. A path such as "pmc.xml/keep" turns
  // pmc.xml itself into a directory.
  std::vector<std::pair<std::string, std::string>> files;
  // When false, the API object gets an empty base directory and an empty configuration folder,
  // which leaves it the top-level file's name alone.
  bool directoryMode = true;
  bool withHost = true;
  std::string top = "top.xml";
  bool central = true;
};

const std::string listsPmc = topLevelXml({{"pmc", "pmc.xml"}});

// Both PMC registers with their fields.
std::string registerMode(const std::string& name) {
  // The mask and the field agree: lsb 1 is bit 1, and 1 << 1 is the 0x2 of rmw_mask.
  return sourceXml(name,
                   "  <register_set name=\"PMC_MMIO\">\n"
                   "    <register name=\"PMC_CFG\" offset=\"0x18\"><field name=\"EN_DBG_MSG\" "
                   "lsb=\"20\"/></register>\n"
                   "    <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\" rmw_mask=\"0x2\"><field "
                   "name=\"STH_DBG_MSG_EN\" lsb=\"1\"/></register>\n"
                   "  </register_set>\n");
}

// A script that defines the two functions at its top level.
std::string scriptDefining(const std::string& enable, const std::string& disable) {
  return "def " + enable + "():\n    pass\n\n\ndef " + disable + "():\n    pass\n";
}

// Builds a case whose top-level file lists the single source "pmc". Files given in `more`, such as
// a script, come first in the list.
AgreementCase oneSource(std::string what, std::string pmcXml,
                        std::vector<std::pair<std::string, std::string>> more = {}) {
  more.emplace_back("top.xml", listsPmc);
  // This entry has to stay last: the device case removes it with pop_back to put a link in its
  // place.
  more.emplace_back("pmc.xml", std::move(pmcXml));
  return AgreementCase{std::move(what), std::move(more)};
}

// The fixtures of the tests on which initialisation fails, and some on which it succeeds.
std::vector<AgreementCase> agreementCases() {
  std::vector<AgreementCase> cases = {
      {"top-level file missing", {}},
      {"top-level file malformed",
       {{"top.xml", "<trace_sources><trace_source instanceName=\"pmc\""}}},
      {"top-level file empty", {{"top.xml", ""}}},
      {"top-level file missing, central lookup", {}, false},
      {"top-level file missing, fallback lookup", {}, false, true, "no_such_list.xml", false},
      {"top-level file without sources", {{"top.xml", "<trace_sources><other/></trace_sources>"}}},
      {"source file missing", {{"top.xml", listsPmc}}},
      {"source file missing, central lookup", {{"top.xml", listsPmc}}, false},
      {"source file a directory", {{"top.xml", listsPmc}, {"pmc.xml/keep", ""}}},
      {"no configPath",
       {{"top.xml", "<trace_sources><trace_source instanceName=\"pmc\"/></trace_sources>"}}},
      {"no configPath, central lookup",
       {{"top.xml", "<trace_sources><trace_source instanceName=\"pmc\"/></trace_sources>"}},
       false},
      {"second of three sources missing, third malformed",
       {{"top.xml",
         topLevelXml({{"first", "first.xml"}, {"second", "missing.xml"}, {"third", "third.xml"}})},
        {"first.xml", registerMode("first")},
        {"third.xml", "<trace_source name=\"third\"><register_set"}},
       false},
      oneSource("source file broken", "<broken"),
      oneSource("source file not closed", "<trace_source name=\"pmc\">"),
      oneSource("register mode", registerMode("pmc")),
      oneSource("register mode with a script beside",
                registerSourceXml("pmc", scriptElement("missing.py", "enable", "disable"))),
      oneSource("script not found", sourceXml("pmc", scriptElement("elsewhere.py", "on", "off")),
                {{"xml/elsewhere.py", ""}}),
      oneSource("script mode", sourceXml("pmc", scriptElement("pmc_trace.py", "on", "off")),
                {{"pmc_trace.py", scriptDefining("on", "off")}}),
  };
  AgreementCase unhosted = oneSource("no host API object", registerMode("pmc"));
  unhosted.withHost = false;
  cases.push_back(unhosted);

  // Names that differ between the top-level file and the source's file.
  const std::pair<const char*, const char*> names[] = {{"", "pmc"},        {"", "other"},
                                                       {"other", "other"}, {"other", "pmc"},
                                                       {"PMC", "pmc"},     {"pmc", "PMC"}};
  for (const auto& [instanceName, fileName] : names) {
    cases.push_back({std::string("instance \"") + instanceName + "\", file \"" + fileName + "\"",
                     {{"top.xml", topLevelXml({{instanceName, "pmc.xml"}})},
                      {"pmc.xml", registerMode(fileName)}}});
  }
  // Files without register sets and without a complete script.
  for (
      const char* file :
      {R"(<trace_source name="pmc"/>)",
       R"(<trace_source name="pmc"><script name="pmc_trace.py" enable_func="enable"/></trace_source>)",
       R"(<trace_source name="pmc"><script name="" enable_func="e" disable_func="d"/></trace_source>)",
       R"(<trace_source name="pmc"><Script name="pmc_trace.py" enable_func="e" disable_func="d"/></trace_source>)",
       R"(<trace_source name="pmc"><group><script name="pmc_trace.py" enable_func="e" disable_func="d"/></group></trace_source>)"}) {
    cases.push_back(oneSource(file, file, {{"pmc_trace.py", ""}}));
  }
  // Script files whose stems are or are not Python modules.
  std::vector<const char*> modules = {"_pmc2.py", "pmc_trace",    "a.b.py",
                                      "2pmc.py",  "pmc-trace.py", "pmc trace.py",
                                      "class.py", "None.py",      "print.py"};
#if !defined(_WIN32)
  modules.push_back("d\xC3\xA9j\xC3\xA0.py");
  modules.push_back("d\xE9j\xE0.py");  // Latin-1, not UTF-8
#endif
  for (const char* module : modules) {
    cases.push_back(oneSource(std::string("module ") + module,
                              sourceXml("pmc", scriptElement(module, "enable", "disable")),
                              {{module, scriptDefining("enable", "disable")}}));
  }
  // Function names that are or are not Python identifiers, as XML attributes write them.
  for (const char* function :
       {"print", "match", "d\xC3\xA9j\xC3\xA0", "class", "None", "1x", "a-b", "a.b", "f()",
        "enable ", "&#9;enable", "a&#10;b", "disable()&#10;__import__(&quot;os&quot;)&#10;#",
        "d\xE9j\xE0", "\xC1\x81", "a\xED\xA0\x80", "a\xF4\x90\x80\x80", "a\xC3",
        "\xC2\xB7"
        "a"}) {
    cases.push_back(oneSource(std::string("function ") + function,
                              sourceXml("pmc", scriptElement("pmc_trace.py", "enable", function)),
                              {{"pmc_trace.py", scriptDefining("enable", function)}}));
  }

  // The schema tests' fixtures, good and bad, beside the bundled examples they refer to.
  std::vector<std::pair<std::string, std::string>> examples;
  const std::filesystem::path source = PMC_TEST_SOURCE_DIR;
  for (const char* name : {"pmc_register.xml", "pmc_script.xml", "pmc_trace.py"}) {
    examples.emplace_back(name, readFile(source / "examples" / name));
  }
  AgreementCase bundled{"bundled examples", examples};
  bundled.files.emplace_back("top.xml", readFile(source / "examples" / "trace_sources.xml"));
  cases.push_back(bundled);
  std::error_code error;
  for (const char* folder : {"good", "bad"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(source / "tests" / "schemas" / folder, error)) {
      const std::string text = readFile(entry.path());
      AgreementCase fixture{"schema fixture " + entry.path().filename().string(), examples};
      if (text.find("<trace_sources") != std::string::npos) {
        fixture.files.emplace_back("top.xml", text);
      } else {
        // A source's file, listed under the name it gives itself.
        const std::size_t name = text.find(" name=\"", text.find("<trace_source"));
        const std::string instance =
            name == std::string::npos
                ? ""
                : text.substr(name + 7, text.find('"', name + 7) - (name + 7));
        fixture.files.emplace_back("top.xml", topLevelXml({{instance, "fixture.xml"}}));
        fixture.files.emplace_back("fixture.xml", text);
      }
      cases.push_back(fixture);
    }
  }
  return cases;
}

// Checks and then initialises a fresh object for each case and compares the two. Failure to
// initialise must come with an error in the report; success allows none but those of sources that
// produce nothing. Warnings do not count on either side.
TEST(CheckAgreementTest, ACheckFindsAnErrorWhereInitialisationFailsOrASourceWouldDoNothing) {
  const pmc_test::ScopedLogSwitches quiet(false, false);
  // The instance is shared by the whole process, so one left by an earlier test would change the
  // cases that run without a central root.
  QEL::SHARED::CentralCollateralManager::setInstance(nullptr);
  pmc_test::HostFixture host;
  std::vector<AgreementCase> cases = agreementCases();
#if !defined(_WIN32)
  cases.push_back(oneSource("source file a device", ""));
  // Takes pmc.xml out again, since the link made below needs that name to be free.
  cases.back().files.pop_back();
#endif
  std::size_t schemaFixtures = 0;
  for (const AgreementCase& c : cases) schemaFixtures += c.what.rfind("schema fixture", 0) == 0;
  // Keeps the test from passing without its fixtures, should the schema folders be empty or not
  // found.
  EXPECT_GE(schemaFixtures, 19u);
  // The host reports the entries it leaves out on stderr; they are not what this test reads.
  testing::internal::CaptureStderr();
  for (const AgreementCase& c : cases) {
    SCOPED_TRACE(c.what);
    pmc_test::TempDir dir;
    dir.makeDirectory("bin");
    dir.makeDirectory("cfg");
    for (const auto& [path, text] : c.files) EXPECT_FALSE(dir.write("cfg/" + path, text).empty());
#if !defined(_WIN32)
    if (c.what == "source file a device") {
      std::error_code error;
      // /dev/zero has no end, so code that read the source until end of file would never return.
      std::filesystem::create_symlink("/dev/zero", dir.path() / "cfg" / "pmc.xml", error);
      EXPECT_FALSE(error);
    }
#endif
    std::optional<pmc_test::ScopedCollateralRoot> collateral;
    // Held in an optional so that the root exists in central cases only. It is declared after
    // `dir` and so is gone before the folder it points to.
    if (c.central) collateral.emplace(dir.path() / "cfg");
    TraceSourceConfigApi api(c.directoryMode ? (dir.path() / "bin").string() + "/" : "",
                             c.directoryMode ? "cfg" : "", c.top);
    if (c.withHost) api.setZephalonApi(&host.api);
    std::string report;
    // The check comes before the initialisation, so its report cannot draw on sources the object
    // has already loaded.
    const bool clean = api.check(report);
    const bool initialized = api.initialize();
    const ReportRows read = readReport(report);
    EXPECT_TRUE(read.parsed) << report;
    // The returned flag and the report have to agree: true exactly when no problem has level
    // "error", however many warnings there are.
    EXPECT_EQ(clean, read.errors == 0) << report;
    if (!initialized) {
      EXPECT_GT(read.errors, 0) << report;
    }
    // Beyond initialisation, a check refuses only a source that would produce nothing.
    if (initialized) {
      EXPECT_EQ(read.errors, read.nothingProduced) << report;
    }
  }
  // Ends the capture begun before the loop and drops the text. gtest allows one stderr capture at
  // a time, and the loop uses no ASSERT that could return before this call.
  testing::internal::GetCapturedStderr();
}

class CheckApiTest : public ApiTest {
 protected:
  std::string getData(TraceSourceConfigApi& api, const std::string& name) {
    // The name is pasted in without escaping, so it must need none in JSON: pmc gives
    // {"name":"pmc"}.
    return api.getApiResponse(request("get-data", R"({"name":")" + name + "\"}"));
  }
};

TEST_F(CheckApiTest, TheCheckedObjectKeepsItsSourcesAndState) {
  writeSources(twoSources);
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  // Moves "pmc" away from its initial zeros, so that a check which reset or rebuilt the sources
  // would show in the state compared below.
  ASSERT_EQ(
      api->getApiResponse(request("update", R"({"name":"pmc","enabled":1,"panelEnabled":1})")),
      "OK");
  const std::string state = api->getApiState();
  writeConfig("pmc2.xml", "<broken");  // the files change after the initialisation

  std::string report;
  EXPECT_FALSE(checkSourceConfigApi(api.get(), report));
  // The check reads the files as they are now: the warning on "pmc" alone would not fail it, the
  // parse error in the changed pmc2.xml does.
  EXPECT_EQ(readReport(report).rows,
            (std::vector<std::string>{"pmc|warning|pmc.xml:1|no register set holds register "
                                      "\"PMC_SOFT_STRAP\", so no configuration sets its field "
                                      "\"STH_DBG_MSG_EN\"",
                                      "pmc2|error|pmc2.xml:1|XML does not parse: Error parsing "
                                      "start element tag"}));
  EXPECT_EQ(api->getApiState(), state);
  // "pmc2" still answers from what initialisation loaded, although its file no longer parses.
  EXPECT_EQ(getData(*api, "pmc2"), R"({"name":"pmc2","enabled":0,"panelEnabled":0})");
  EXPECT_EQ(api->getConfig(2).configurations().size(), 2u);

  // An object that was never initialised stays so.
  std::unique_ptr<TraceSourceConfigApi> fresh = makeApi();
  EXPECT_FALSE(checkSourceConfigApi(fresh.get(), report));
  EXPECT_EQ(getData(*fresh, "pmc"), "ERROR: pmc_cfg_api not initialized ");
  EXPECT_EQ(fresh->getApiState(), R"({"sources":[]})");

  std::string untouched = "untouched";
  // Without an object the entry point returns false and does not write to the report, so the
  // caller's string keeps its content.
  EXPECT_FALSE(checkSourceConfigApi(nullptr, untouched));
  EXPECT_EQ(untouched, "untouched");
}

// The entry point with texts checks them in place of their files, with the check's guarantees.
TEST_F(CheckApiTest, TheCheckWithTextsReadsThemInPlaceOfTheirFiles) {
  writeSources(twoSources);
  const std::string broken = writeConfig("pmc2.xml", "<broken");
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  std::string report;
  EXPECT_FALSE(checkSourceConfigApiTexts(api.get(), {}, report));
  EXPECT_EQ(readReport(report).errors, 1) << report;
  EXPECT_TRUE(checkSourceConfigApiTexts(api.get(), {{broken, registerSourceXml("pmc2")}}, report));
  EXPECT_EQ(readReport(report).errors, 0) << report;
  // A path that holds a NUL names no file: it must not stand for the path before the NUL.
  EXPECT_FALSE(checkSourceConfigApiTexts(
      api.get(), {{broken + std::string(1, '\0') + ".bak", registerSourceXml("pmc2")}}, report));
  EXPECT_EQ(readReport(report).errors, 1) << report;

  std::string untouched = "untouched";
  EXPECT_FALSE(checkSourceConfigApiTexts(nullptr, {{broken, ""}}, untouched));
  EXPECT_EQ(untouched, "untouched");
}

// Names in the files are bytes as the files hold them; the report carries what is not UTF-8 as
// U+FFFD, so that it is JSON for a strict reader (rapidjson validating its encoding) too.
TEST_F(CheckApiTest, TheReportIsUtf8WhateverBytesTheFilesHold) {
  // One U+FFFD, the bytes EF BF BD, replaces each bad byte and not each bad sequence: the two-byte
  // overlong slash yields two, the three-byte surrogate three.
  const struct {
    const char* what;
    std::string name;
    std::string shown;
  } cases[] = {
      {"a Latin-1 byte", "pm\xE9", "pm\xEF\xBF\xBD"},
      {"a stray byte", "p\xFFmc", "p\xEF\xBF\xBDmc"},
      {"an overlong slash", "\xC0\xAFpmc", "\xEF\xBF\xBD\xEF\xBF\xBDpmc"},
      {"a surrogate", "pmc\xED\xA0\x80", "pmc\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"well-formed text", "pm\xC3\xA9", "pm\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeConfig("top.xml", listsPmc);
    // The top-level file lists "pmc", so a different name here draws the message that quotes it.
    // That is why the check is expected to fail for the well-formed name too.
    writeConfig("pmc.xml", sourceXml(c.name, ""));
    std::unique_ptr<TraceSourceConfigApi> api = makeApi();
    std::string report;
    EXPECT_FALSE(checkSourceConfigApi(api.get(), report));
    rapidjson::Document strict;
    // rapidjson does not validate encoding by default, so a plain Parse would accept the stray
    // bytes this test is about.
    strict.Parse<rapidjson::kParseValidateEncodingFlag>(report.data(), report.size());
    ASSERT_FALSE(strict.HasParseError()) << report;
    // The search runs over the raw report, not a decoded member, so the quotes round the name
    // appear with their JSON backslashes.
    EXPECT_NE(report.find(R"(trace_source is named \")" + c.shown + R"(\")"), std::string::npos)
        << report;
  }
}

TEST_F(CheckApiTest, ANameTheCollateralLookupDidNotFindIsNamedForTheHost) {
  // Written to the temporary root and not to cfg, because the object below has no base directory
  // and finds its files through the collateral lookup.
  temp.write("top.xml", topLevelXml({{"pmc", "missing.xml"}}));
  useCentralCollateral();
  std::unique_ptr<TraceSourceConfigApi> api(createSourceConfigApi({"", "top.xml"}));
  api->setZephalonApi(&host.api);
  std::string report;
  EXPECT_FALSE(api->check(report));
  rapidjson::Document document;
  document.Parse(report.data(), report.size());
  ASSERT_TRUE(document.IsObject()) << report;
  const rapidjson::Value& problem = document["sources"][0]["problems"][0];
  EXPECT_EQ(member(problem, "text"), "file \"missing.xml\" not found");
  // `lookup` carries the bare name that was searched for, apart from the message, so a host need
  // not take it out of the text.
  EXPECT_EQ(member(problem, "lookup"), "missing.xml");
  EXPECT_EQ(problem["line"].GetUint(), 2u);
  EXPECT_TRUE(document["sources"][0]["file"].IsNull());

  // A top-level file the lookup did not find has no file and no line.
  TraceSourceConfigApi lost("", "", "no_such_list.xml");
  EXPECT_FALSE(lost.check(report));
  // The whole text is compared, which fixes the order of the members and requires unknown values
  // to be written as null and not left out.
  EXPECT_EQ(
      report,
      R"({"file":null,"sources":[],"problems":[{"level":"error","file":null,"line":null,)"
      R"("column":null,"text":"top-level file \"no_such_list.xml\" not found","rule":"PMC101",)"
      R"("lookup":"no_such_list.xml","stops":true}]})");
}

TEST_F(CheckApiTest, ChecksAndRequestsFromTwoThreadsDoNotMix) {
  writeSources(twoSources);
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  // The same update is sent each time, so the requests keep the object's lock and state busy
  // without bringing in differing values.
  const std::string update = request("update", R"({"name":"pmc","enabled":1,"panelEnabled":1})");
  std::thread requests([&] {
    for (int i = 0; i < 200; ++i) EXPECT_EQ(api->getApiResponse(update), "OK");
  });
  std::string first;
  ASSERT_TRUE(api->check(first));
  for (int i = 0; i < 50; ++i) {
    std::string report;
    EXPECT_TRUE(api->check(report));
    // A report depends on the files, which do not change here, and not on the settings the other
    // thread writes. Any difference would mean that the two calls had mixed.
    EXPECT_EQ(report, first);
  }
  // The thread uses `api` and `update` by reference, so it has to end before they go out of scope.
  requests.join();
}
}  // namespace
}  // namespace pmc_api_test
