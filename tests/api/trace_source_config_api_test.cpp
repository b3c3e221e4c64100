// The API object's life: where its files are, how the sources are built from the top-level
// file, and the configuration it gathers from them.
#include "pmc_cfg_api/trace_source_config_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api_test_fixture.h"
#include "host/configuration.h"
#include "pmc_cfg_api/entry_points.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/log_entries.h"
#include "support/scoped_env.h"
#include "support/source_xml.h"

namespace pmc_api_test {
namespace {
// Start of the constructor's log entry, up to the blank before the path. Tests append the path
// they expect, or use it as it is when the path is empty.
const std::string filePathLine =
    "[DEBUG] pmc_cfg_api::TraceSourceConfigApi::TraceSourceConfigApi [pmc_cfg_api] File path: ";
// Start of the entry that a failed initialize() ends with. As above, the path of the top-level
// file follows, or nothing if that file was not found.
const std::string initializeError =
    "[ERROR] pmc_cfg_api::TraceSourceConfigApi::initialize [pmc_cfg_api] Unable to initialize - "
    "couldn't open input file: ";
// Stands between the level tag and the text in the lines that list the sources.
const std::string sourcesFunction = "pmc_cfg_api::TraceSourceConfigApi::initializeSources ";

// Works on its own copy of the path. Apply it to directories only: the API keeps forward slashes
// in file names, so converting a complete path could give a wrong expectation.
std::string withBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The path that the constructor's "File path: " line names.
std::string loggedFilePath(const LogCapture& capture) {
  for (const std::string& entry : logEntries(capture)) {
    // An entry shorter than the prefix simply compares as unequal, so no length check is needed.
    if (entry.compare(0, filePathLine.size(), filePathLine) == 0) {
      return entry.substr(filePathLine.size());
    }
  }
  // ADD_FAILURE marks the test as failed and carries on. The ASSERT macros would return without a
  // value, which a function returning a string cannot do.
  ADD_FAILURE() << "no File path line";
  return {};
}

// The name is pasted into the JSON without escaping, so it must not hold quotes or backslashes.
std::string getData(TraceSourceConfigApi& api, const std::string& name) {
  return api.getApiResponse(request("get-data", R"({"name":")" + name + "\"}"));
}

// Unlike a fixture that prepares the sources in SetUp, this one leaves the files to each test,
// which has to write them before it calls initialize().
class TraceSourceConfigApiTest : public ApiTest {};

// Only the path's composition is tested. The constructor does not need the directories to exist,
// and initialize() is never called.
TEST_F(TraceSourceConfigApiTest, DirectoryModeJoinsTheDirectoriesWithBackslashes) {
  struct Case {
    const char* baseDir;
    const char* configDir;
    const char* configFile;
    const char* path;
  };
  // The path is the base directory, a backslash, two dots, the config directory and the file name,
  // joined by backslashes. A base directory that already ends in a separator therefore gives two
  // in a row. An empty file name leaves the path ending in a separator.
  const Case cases[] = {
      {"C:\\tools\\bin\\", "cfg", "top.xml", "C:\\tools\\bin\\\\..\\cfg\\top.xml"},
      {"C:/tools/bin/", "a/b", "top.xml", "C:\\tools\\bin\\\\..\\a\\b\\top.xml"},
      // The file name keeps its forward slashes.
      {"C:\\tools\\bin\\", "a/b", "sub/top.xml", "C:\\tools\\bin\\\\..\\a\\b\\sub/top.xml"},
      {"/opt/host/bin/", "cfg", "", "\\opt\\host\\bin\\\\..\\cfg\\"},
  };
  const ScopedLogSwitches apiOnly(true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new capture for each case, so that the comparison sees the line of one constructor call
    // only.
    const LogCapture capture;
    const TraceSourceConfigApi api(c.baseDir, c.configDir, c.configFile);
    EXPECT_EQ(logEntries(capture), std::vector<std::string>{filePathLine + c.path});
  }
}

TEST_F(TraceSourceConfigApiTest, DirectoryModeIsRelativeToTheParentOfTheExecutablesDirectory) {
  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  // The factory returns a plain pointer that the caller owns, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<TraceSourceConfigApi> api(createSourceConfigApi({"a/b", "top.xml"}));
  // The test program has to lie in the bin directory of the build tree for this to match.
  // canonical() resolves links and drops a final slash, so the slash is added again.
  const std::string executableDirectory =
      std::filesystem::canonical(PMC_TEST_BINARY_DIR "/bin").string() + "/";
  EXPECT_EQ(loggedFilePath(capture), withBackslashes(executableDirectory) + "\\..\\a\\b\\top.xml");
}

TEST_F(TraceSourceConfigApiTest, DirectoryModeBuildsTheListedSourcesInFileOrder) {
  // The names are listed against alphabetical order, so a sorted result would fail. One file lies
  // in a subdirectory, to show that its forward slash survives in the logged path.
  writeSources({{"second", "sources/second.xml"}, {"first", "first.xml"}});
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();

  // Logging is captured only after makeApi(), which keeps the constructor's "File path: " line out
  // of the exact list below.
  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  ASSERT_TRUE(api->initialize());
  EXPECT_EQ(api->getApiState(), R"({"sources":[{"name":"second","enabled":0,"panelEnabled":0},)"
                                R"({"name":"first","enabled":0,"panelEnabled":0}]})");
  const std::string configDir = withBackslashes(baseDir()) + "\\..\\cfg";
  const std::vector<std::string> entries = logEntries(capture);
  // Three lines for each source in file order, then the line that getApiState() logged. That call
  // stands inside the capture, so moving it or calling it twice changes this list.
  const std::vector<std::string> expected = {
      "[DEBUG] " + sourcesFunction + "Trace Source: pmc",
      "[DEBUG] " + sourcesFunction + "\t\tinstance_name: second",
      "[DEBUG] " + sourcesFunction + "\t\tconfig_path: " + configDir + "\\sources/second.xml",
      "[DEBUG] " + sourcesFunction + "Trace Source: pmc",
      "[DEBUG] " + sourcesFunction + "\t\tinstance_name: first",
      "[DEBUG] " + sourcesFunction + "\t\tconfig_path: " + configDir + "\\first.xml",
      "[DEBUG] pmc_cfg_api::TraceSourceConfigApi::getApiState Saving string = "
      R"({"sources":[{"name":"second","enabled":0,"panelEnabled":0},)"
      R"({"name":"first","enabled":0,"panelEnabled":0}]})",
  };
  EXPECT_EQ(entries, expected);
}

TEST_F(TraceSourceConfigApiTest, CollateralModeUsesTheCentralManager) {
  writeSources({{"pmc", "pmc.xml"}}, "");
  // The manager must be in place before the object is created, because the constructor already
  // looks up the top-level file.
  useCentralCollateral();

  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  // An empty directory is what selects collateral mode. The file name is then looked up instead of
  // being joined to a path.
  std::unique_ptr<TraceSourceConfigApi> api(createSourceConfigApi({"", "top.xml"}));
  // Compares the files themselves, not the spelling of their paths, so the kind of slash does not
  // matter.
  EXPECT_TRUE(std::filesystem::equivalent(loggedFilePath(capture), temp.path() / "top.xml"));
  // makeApi() is not used here, so the test hands over the host's API itself, before the sources
  // are built.
  api->setZephalonApi(&host.api);
  ASSERT_TRUE(api->initialize());
  EXPECT_EQ(getData(*api, "pmc"), R"({"name":"pmc","enabled":0,"panelEnabled":0})");
}

TEST_F(TraceSourceConfigApiTest, CollateralModeWithoutCentralManagerSearchesTheTestTarget) {
  // The build lays the bundled examples out in <build>/targets/test, which is
  // <executable directory>/../targets for target "test".
  const ScopedLogSwitches apiOnly(true, false);
  const LogCapture capture;
  std::unique_ptr<TraceSourceConfigApi> api(createSourceConfigApi({"", "trace_sources.xml"}));
  EXPECT_TRUE(std::filesystem::equivalent(loggedFilePath(capture),
                                          PMC_TEST_BINARY_DIR "/targets/test/trace_sources.xml"));
  api->setZephalonApi(&host.api);
  ASSERT_TRUE(api->initialize());
  // This name comes from the bundled trace_sources.xml. Renaming the source there breaks this
  // check.
  EXPECT_EQ(getData(*api, "pmc_script"), R"({"name":"pmc_script","enabled":0,"panelEnabled":0})");
}

// A failed lookup does not make the constructor throw. It logs the error and keeps an empty path,
// and the failure reaches the caller through initialize().
TEST_F(TraceSourceConfigApiTest, CollateralModeMissingTopLevelFile) {
  struct Case {
    const char* name;
    bool central;
  };
  const Case cases[] = {{"central manager", true}, {"fallback", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.central) useCentralCollateral();
    const ScopedLogSwitches apiOnly(true, false);
    const LogCapture capture;
    TraceSourceConfigApi api("", "", "no_such_list.xml");
    api.setZephalonApi(&host.api);
    EXPECT_FALSE(api.initialize());
    const std::string constructor = "pmc_cfg_api::TraceSourceConfigApi::TraceSourceConfigApi ";
    // Both prefixes are used without a path, because neither the constructor nor initialize() has
    // one to print.
    EXPECT_EQ(logEntries(capture),
              (std::vector<std::string>{
                  "[ERROR] " + constructor + "[pmc_cfg_api] File not found: no_such_list.xml",
                  filePathLine, initializeError}));
    EXPECT_EQ(api.getApiState(), R"({"sources":[]})");
    // Removes the manager again, since the fallback case that follows must run without one.
    QEL::SHARED::CentralCollateralManager::setInstance(nullptr);
  }
}

// An empty list is a valid configuration. The object counts as initialised, so requests are
// answered rather than refused.
TEST_F(TraceSourceConfigApiTest, TopLevelFileWithoutSourcesInitialises) {
  writeConfig("top.xml", R"(<trace_sources>
  <!-- nothing configured yet -->
  <other instanceName="pmc" configPath="pmc.xml"/>
</trace_sources>)");
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  EXPECT_EQ(api->getApiState(), R"({"sources":[]})");
  // This error comes from the lookup of the name. An object that is not initialised answers with
  // another text, whatever the name. The blank at the end belongs to the answer.
  EXPECT_EQ(getData(*api, "pmc"), "[pmc] Request: get-data, Response: ERROR: IP not found ");
  EXPECT_EQ(api->getApiResponse(request("dbg-print", "")), "OK");

  const qel::Configuration all = api->getConfig(2);
  // The outer configuration and its label are there even when there is nothing to nest.
  EXPECT_EQ(all.label(), "All IP configuration");
  EXPECT_TRUE(all.configurations().empty());
  EXPECT_EQ(all.getNumCfgTasks(), 0u);
}

TEST_F(TraceSourceConfigApiTest, TopLevelFileThatCannotBeRead) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
  };
  // All three end in the same error line, so the log does not tell a missing file from one that
  // cannot be parsed. A null text writes no file, while "" writes an empty one.
  const Case cases[] = {
      {"missing", nullptr},
      {"malformed", "<trace_sources><trace_source instanceName=\"pmc\""},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name also names the file, so no case can find the file of another.
    const std::string file = std::string(c.name) + ".xml";
    if (c.text != nullptr) writeConfig(file, c.text);
    std::unique_ptr<TraceSourceConfigApi> api = makeApi(file);
    const ScopedLogSwitches apiOnly(true, false);
    const LogCapture capture;
    EXPECT_FALSE(api->initialize());
    EXPECT_EQ(logEntries(capture),
              std::vector<std::string>{initializeError + withBackslashes(baseDir()) +
                                       "\\..\\cfg\\" + file});
    // The request is refused before any name is looked up, so the answer is not the "IP not found"
    // error.
    EXPECT_EQ(getData(*api, "pmc"), "ERROR: pmc_cfg_api not initialized ");
  }
}

TEST_F(TraceSourceConfigApiTest, OnlyTraceSourceElementsInExactCaseCreateSources) {
  // The skipped elements point at a file that would fail.
  writeConfig("top.xml", R"(<trace_sources>
  <Trace_Source instanceName="bad" configPath="bad.xml"/>
  <trace_source instanceName="pmc" configPath="pmc.xml" type="pmc"/>
  <TRACE_SOURCE instanceName="bad" configPath="bad.xml"/>
  <trace_sourcex instanceName="bad" configPath="bad.xml"/>
  <trace_source instanceName="unknown" configPath="unknown.xml" type="anything at all"/>
  <trace_source instanceName="untyped" configPath="untyped.xml"/>
  <trace_source instanceName="blank" configPath="blank.xml" type=""/>
  text between elements
</trace_sources>)");
  // This file cannot be parsed, so initialize() would return false if any of the skipped elements
  // were used.
  writeConfig("bad.xml", "<broken");
  for (const char* name : {"pmc", "unknown", "untyped", "blank"}) {
    writeConfig(std::string(name) + ".xml", registerSourceXml(name));
  }
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  // Every "type" makes a PMC source.
  EXPECT_EQ(api->getApiState(), R"({"sources":[{"name":"pmc","enabled":0,"panelEnabled":0},)"
                                R"({"name":"unknown","enabled":0,"panelEnabled":0},)"
                                R"({"name":"untyped","enabled":0,"panelEnabled":0},)"
                                R"({"name":"blank","enabled":0,"panelEnabled":0}]})");
  // The source with the made-up type is found by its name and answers the request, so it is a
  // working source and not just an entry in the saved state.
  EXPECT_EQ(api->getApiResponse(request("get-programmed-data", R"({"name":"unknown"})")),
            "UNSUPPORTED");
}

TEST_F(TraceSourceConfigApiTest, FailingSourceStopsTheListAndKeepsTheEarlierOnes) {
  // Collateral mode: the second source's file is missing, the third's is malformed.
  temp.write("top.xml",
             pmc_test::topLevelXml(
                 {{"first", "first.xml"}, {"second", "missing.xml"}, {"third", "third.xml"}}));
  // No missing.xml is written, on purpose. The first source needs a good file so that there is
  // something to keep when the second one fails.
  temp.write("first.xml", registerSourceXml("first"));
  temp.write("third.xml", "<trace_source name=\"third\"><register_set");
  useCentralCollateral();
  std::unique_ptr<TraceSourceConfigApi> api(createSourceConfigApi({"", "top.xml"}));
  api->setZephalonApi(&host.api);

  const ScopedLogSwitches both(true, true);
  const LogCapture capture;
  EXPECT_FALSE(api->initialize());
  const std::vector<std::string> entries = logEntries(capture);
  // When the lookup of a source's file fails, this message takes the place of the path. It
  // therefore turns up both in the config_path line and in the error of the source that tries to
  // open it.
  const std::string missingPath = "ERROR - Collateral Manager didn't find file: missing.xml";
  EXPECT_TRUE(hasEntry(entries, "[DEBUG] " + sourcesFunction + "\t\tconfig_path: " + missingPath));
  EXPECT_TRUE(hasEntry(entries,
                       "[ERROR] " + sourcesFunction + "[pmc_cfg_api] File not found: missing.xml"));
  EXPECT_TRUE(hasEntry(entries,
                       "[ERROR] pmc_cfg_api::TraceSource::initialize [second] Unable to "
                       "initialize - couldn't open/parse input file: " +
                           missingPath));
  EXPECT_TRUE(
      hasEntry(entries, "[ERROR] " + sourcesFunction + "TraceSource::initialize(...) failed!"));
  // Stops the test here if nothing was captured, because back() on an empty vector is undefined.
  ASSERT_FALSE(entries.empty());
  // The last line names the top-level file, even though that file was read and it was a listed
  // source that failed.
  EXPECT_EQ(entries.back(),
            initializeError + (std::filesystem::path(temp.path()) / "top.xml").string());
  // The third element is never read.
  EXPECT_FALSE(anyEntryContains(entries, "third"));

  // The first source stays: it is saved, restored and configured, but requests are refused.
  EXPECT_EQ(api->getApiState(), R"({"sources":[{"name":"first","enabled":0,"panelEnabled":0}]})");
  EXPECT_EQ(getData(*api, "first"), "ERROR: pmc_cfg_api not initialized ");
  EXPECT_TRUE(api->loadApiState(R"({"sources":[{"name":"first","enabled":1,"panelEnabled":1}]})"));
  const qel::Configuration all = api->getConfig(2);
  ASSERT_EQ(all.configurations().size(), 1u);
  // The restored enabled value of 1 shows here. A source still at zero would describe itself as
  // disabled, with no configuration.
  EXPECT_EQ(all.configurations()[0].description(), "PMC configuration (ENABLE)");
}

TEST_F(TraceSourceConfigApiTest, InitialisingAgainRebuildsTheSameSourcesFromScratch) {
  writeSources(twoSources);
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  const std::string fresh = api->getApiState();
  EXPECT_EQ(
      api->getApiResponse(request("update", R"({"name":"pmc","enabled":1,"panelEnabled":1})")),
      "OK");

  // The second call reads the files anew, so the enabled value of 1 set just before is lost.
  // Settings have to be saved and loaded again to outlast it.
  ASSERT_TRUE(api->initialize());
  EXPECT_EQ(api->getApiState(), fresh);
  EXPECT_EQ(fresh, R"({"sources":[{"name":"pmc","enabled":0,"panelEnabled":0},)"
                   R"({"name":"pmc2","enabled":0,"panelEnabled":0}]})");

  // A failed re-initialisation leaves the object not initialised, holding what it built.
  writeConfig("pmc2.xml", "<broken");
  // The list is rebuilt from the start: pmc is created again, then pmc2 fails. The earlier pmc2 is
  // gone too, so the state shows one source and not two.
  EXPECT_FALSE(api->initialize());
  EXPECT_EQ(getData(*api, "pmc"), "ERROR: pmc_cfg_api not initialized ");
  EXPECT_EQ(api->getApiState(), R"({"sources":[{"name":"pmc","enabled":0,"panelEnabled":0}]})");
}

// One object goes through all the lists, so every case starts with the sources of the case before
// it. Anything left over, in the state or in the lookup by name, would show up.
TEST_F(TraceSourceConfigApiTest, InitialisingAgainFromAnotherListHoldsOnlyItsSources) {
  writeSources({{"a", "a.xml"}, {"b", "b.xml"}, {"c", "c.xml"}});
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());

  struct Case {
    const char* label;
    std::vector<pmc_test::ListedSource> sources;
    bool initialises;
    const char* state;
  };
  const Case cases[] = {
      {"fewer, in another order",
       {{"c", "c.xml"}, {"a", "a.xml"}},
       true,
       R"({"sources":[{"name":"c","enabled":0,"panelEnabled":0},)"
       R"({"name":"a","enabled":0,"panelEnabled":0}]})"},
      {"more",
       {{"a", "a.xml"}, {"b", "b.xml"}, {"c", "c.xml"}, {"d", "d.xml"}},
       true,
       R"({"sources":[{"name":"a","enabled":0,"panelEnabled":0},)"
       R"({"name":"b","enabled":0,"panelEnabled":0},)"
       R"({"name":"c","enabled":0,"panelEnabled":0},)"
       R"({"name":"d","enabled":0,"panelEnabled":0}]})"},
      {"the second fails",
       {{"b", "b.xml"}, {"x", "missing.xml"}, {"c", "c.xml"}},
       false,
       R"({"sources":[{"name":"b","enabled":0,"panelEnabled":0}]})"},
      {"one name twice",
       {{"d", "d.xml"}, {"b", "b.xml"}, {"d", "a.xml"}},
       true,
       R"({"sources":[{"name":"d","enabled":0,"panelEnabled":0},)"
       R"({"name":"b","enabled":0,"panelEnabled":0},)"
       R"({"name":"d","enabled":0,"panelEnabled":0}]})"},
      {"none", {}, true, R"({"sources":[]})"},
  };
  // Tells whether a name is known by the absence of the lookup error. This holds only for an
  // initialised object: the refusal of one that is not initialised lacks that text too and would
  // count as known.
  const auto answersTo = [&api](const std::string& name) {
    const std::string answer =
        api->getApiResponse(request("get-data", "{\"name\":\"" + name + "\"}"));
    return answer.find("ERROR: IP not found") == std::string::npos;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeSources(c.sources);
    // Takes away the file that the failing case lists, so that its second source cannot be read.
    // In the other cases there is no such file, and remove() then just returns false.
    std::filesystem::remove(temp.path() / "cfg" / "missing.xml");
    EXPECT_EQ(api->initialize(), c.initialises);
    EXPECT_EQ(api->getApiState(), c.state);
    if (!c.initialises) continue;  // requests are then refused, whatever their name
    // Whatever the earlier list held, the new one answers by its own names, and by them only.
    for (const char* name : {"a", "b", "c", "d"}) {
      // The name is searched for with its quotes. A bare a would also be found in "name" and in
      // "panelEnabled".
      EXPECT_EQ(answersTo(name),
                std::string(c.state).find("\"" + std::string(name) + "\"") != std::string::npos)
          << name;
    }
    // The last case has an empty list, on which back() must not be called.
    if (!c.sources.empty()) {
      const std::string& last = c.sources.back().instanceName;
      EXPECT_EQ(api->getApiResponse(request(
                    "update", "{\"name\":\"" + last + "\",\"enabled\":1,\"panelEnabled\":1}")),
                "OK");
      // The first source of that name took it.
      std::string updated = c.state;
      const std::string before = "{\"name\":\"" + last + "\",\"enabled\":0,\"panelEnabled\":0}";
      // find() gives the first match, which is the source that should have changed. With d, b, d
      // the last name is d, and only the first of the two d entries is replaced. The text must be
      // present, or replace() would throw; it is, since each source starts with zeros.
      updated.replace(updated.find(before), before.size(),
                      "{\"name\":\"" + last + "\",\"enabled\":1,\"panelEnabled\":1}");
      EXPECT_EQ(api->getApiState(), updated);
    }
  }

  // A top-level file that cannot be opened leaves no source behind.
  writeSources({{"a", "a.xml"}});
  ASSERT_TRUE(api->initialize());
  std::filesystem::remove(temp.path() / "cfg" / "top.xml");
  // Here even the sources of the successful call before are dropped, whereas a failing source in a
  // readable list keeps those built ahead of it.
  EXPECT_FALSE(api->initialize());
  EXPECT_EQ(api->getApiState(), R"({"sources":[]})");
}

// A request changes only the first source of a name, so the second can't be reached this way.
// Restoring a saved state differs: there, every source with that name takes the matching element.
TEST_F(TraceSourceConfigApiTest, RequestsGoToTheFirstOfTwoSourcesWithOneName) {
  writeSources({{"pmc", "a.xml"}, {"pmc", "b.xml"}});
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  EXPECT_EQ(
      api->getApiResponse(request("update", R"({"name":"pmc","enabled":3,"panelEnabled":1})")),
      "OK");
  EXPECT_EQ(api->getApiState(), R"({"sources":[{"name":"pmc","enabled":3,"panelEnabled":1},)"
                                R"({"name":"pmc","enabled":0,"panelEnabled":0}]})");
}

TEST_F(TraceSourceConfigApiTest, GetConfigNestsEverySourcesConfigurationInOrder) {
  // Only pmc is enabled below. The idle source stays at zero to show what a disabled one adds to
  // the result.
  writeSources({{"pmc", "pmc.xml"}, {"idle", "idle.xml"}});
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  ASSERT_EQ(
      api->getApiResponse(request("update", R"({"name":"pmc","enabled":1,"panelEnabled":1})")),
      "OK");

  struct Case {
    int kind;
    const char* pmcDescription;
    std::uint64_t pmcTasks;
  };
  // Kind 2 gives the enabling configuration and kind 1 the disabling one, with one task each. Kind
  // 0 leaves the nested entry without a description and without tasks.
  const Case cases[] = {
      {2, "PMC configuration (ENABLE)", 1},
      {1, "PMC configuration (DISABLE)", 1},
      {0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const qel::Configuration all = api->getConfig(c.kind);
    EXPECT_EQ(all.label(), "All IP configuration");
    // The outer configuration has no tasks of its own. They are in the nested ones, so a caller
    // has to go down a level to apply them.
    EXPECT_EQ(all.getNumCfgTasks(), 0u);
    ASSERT_EQ(all.configurations().size(), 2u);
    EXPECT_EQ(all.configurations()[0].description(), c.pmcDescription);
    EXPECT_EQ(all.configurations()[0].getNumCfgTasks(), c.pmcTasks);
    // A disabled source still adds an entry for every kind, which keeps the positions in line with
    // the list of sources.
    EXPECT_EQ(all.configurations()[1].description(), "PMC is disabled - no configuration");
    EXPECT_EQ(all.configurations()[1].getNumCfgTasks(), 0u);
  }

  // The gathered tasks are the source's own: applying them sets the field on the target.
  const qel::Configuration all = api->getConfig(2);
  for (qel::CfgTask* task : all.configurations()[0].cfg_tasks()) {
    std::string message;
    EXPECT_TRUE(host.targetConfig.configure(task, &message)) << message;
  }
  // The enabled value of 1 ends up in bit 20, and no other bit is set: 1 << 20 is 0x100000.
  EXPECT_EQ(host.targetConfig.registers().at("PMC_CFG"), 1u << 20);
}

// Sources that name one file read its register sets once: the host's reader reports the file's
// malformed entries once, with its cap, however many sources name it, and every source still has
// the whole register model and configures its own copies of the registers.
TEST_F(TraceSourceConfigApiTest, SourcesThatNameOneFileReadItsRegisterSetsOnce) {
  // 150 entries are more than the 100 that are reported in full, so both the cap and the closing
  // count come into play. The G makes each offset an invalid hexadecimal number.
  std::string badRegisters;
  for (int i = 0; i < 150; ++i) {
    badRegisters += "    <register name=\"BAD" + std::to_string(i) + "\" offset=\"0x1G\"/>\n";
  }
  // One good register comes before the malformed ones. It must still be usable, since bad entries
  // are reported but do not make the file fail.
  writeConfig("pmc.xml", pmc_test::sourceXml("pmc",
                                             "  <register_set name=\"PMC_MMIO\" valid=\"1\">\n"
                                             "    <register name=\"PMC_CFG\" offset=\"0x18\">\n"
                                             "      <field name=\"EN_DBG_MSG\" lsb=\"20\"/>\n"
                                             "    </register>\n" +
                                                 badRegisters + "  </register_set>\n"));
  // If each of the 20 sources read the file for itself, there would be 20 times 101 lines, 2020 in
  // all, instead of 101.
  constexpr int sourceCount = 20;
  writeConfig("top.xml", pmc_test::topLevelXml(std::vector<pmc_test::ListedSource>(
                             sourceCount, pmc_test::ListedSource{"pmc", "pmc.xml"})));
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  testing::internal::CaptureStderr();
  // The result is kept and asserted only after the capture has ended. An assertion in between
  // would leave the test with stderr still redirected.
  const bool initialized = api->initialize();
  const std::string reports = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(initialized);
  // The first 100 entries in full, then one line that counts the other 50.
  EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 101) << reports;
  EXPECT_NE(reports.find("50 more entries left out"), std::string::npos);

  const qel::Configuration all = api->getConfig(2);
  // Sharing the file does not merge the sources: each of the 20 has its own nested configuration.
  ASSERT_EQ(all.configurations().size(), static_cast<std::size_t>(sourceCount));
  // All 20 sources have the same name, so this reaches the first one only. That is why entry 0 is
  // examined below.
  ASSERT_EQ(
      api->getApiResponse(request("update", R"({"name":"pmc","enabled":1,"panelEnabled":1})")),
      "OK");
  const qel::Configuration enabled = api->getConfig(2);
  // Exactly one task, for the good register. The 150 malformed entries add none.
  ASSERT_EQ(enabled.configurations()[0].getNumCfgTasks(), 1u);
  for (qel::CfgTask* task : enabled.configurations()[0].cfg_tasks()) {
    std::string message;
    EXPECT_TRUE(host.targetConfig.configure(task, &message)) << message;
  }
  // The field's lsb in the file above is 20, so the value 1 is written as 1 << 20.
  EXPECT_EQ(host.targetConfig.registers().at("PMC_CFG"), 1u << 20);
}
}  // namespace
}  // namespace pmc_api_test
