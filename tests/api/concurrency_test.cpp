// An API object used as a multi-threaded host uses it: several threads on one object, sequencer
// threads taking configurations while the settings change, separate objects in separate threads,
// and sinks that call back into the object that called them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api_test_fixture.h"
#include "host/configuration.h"
#include "host/debug_ctl.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/host_fixture.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/thread_runner.h"

namespace pmc_api_test {
namespace {
using pmc_test::readWhileWriting;
using pmc_test::runThreads;

std::string sourceState(const std::string& name, int value) {
  return R"({"name":")" + name + R"(","enabled":)" + std::to_string(value) + R"(,"panelEnabled":)" +
         std::to_string(value) + "}";
}

std::string updateRequest(const std::string& name, int value) {
  return request("update", R"({"name":")" + name + R"(","enabled":)" + std::to_string(value) +
                               R"(,"panelEnabled":)" + std::to_string(value) + "}");
}

class ConcurrencyTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    writeSources(twoSources);
  }
};

// Each writer thread sets both settings of "pmc" to its own value, so a state in which they
// differ was torn between two updates.
TEST_F(ConcurrencyTest, AnswersAndSavedStatesNeverMixTwoUpdates) {
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  constexpr int threads = 4;
  constexpr int rounds = 400;
  std::set<std::string> written{sourceState("pmc", 0)};
  for (int i = 0; i < threads; ++i) written.insert(sourceState("pmc", i + 1));

  std::atomic<int> faults{0};
  runThreads(threads, [&](int index) {
    const int value = index + 1;
    for (int round = 0; round < rounds; ++round) {
      if (api->getApiResponse(updateRequest("pmc", value)) != "OK") ++faults;
      const std::string answer = api->getApiResponse(request("get-data", R"({"name":"pmc"})"));
      if (written.count(answer) == 0) ++faults;
      const std::string state = api->getApiState();
      const std::string second = sourceState("pmc2", 0);
      bool known = false;
      for (const std::string& element : written) {
        known = known || state == R"({"sources":[)" + element + "," + second + "]}";
      }
      if (!known) ++faults;
      if (api->getApiResponse(request("check-configurability", R"({"name":"pmc2"})")) != "OK") {
        ++faults;
      }
    }
  });
  EXPECT_EQ(faults.load(), 0);
}

// The sequencer threads read each configuration's tasks while the next ones are being built.
TEST_F(ConcurrencyTest, ConfigurationsStayWholeWhileSettingsChange) {
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  std::atomic<int> faults{0};
  const auto changeSettings = [&] {
    for (int round = 0; round < 2000; ++round) {
      api->getApiResponse(updateRequest("pmc", round % 2));
      api->getApiResponse(updateRequest("pmc2", (round + 1) % 2));
    }
  };
  readWhileWriting(changeSettings, 2, [&] {
    const qel::Configuration all = api->getConfig(2);
    if (all.configurations().size() != 2) ++faults;
    for (const qel::Configuration& configuration : all.configurations()) {
      const std::string& description = configuration.description();
      const std::vector<qel::CfgTask*> tasks = configuration.cfg_tasks();
      if (description == "PMC is disabled - no configuration") {
        if (!tasks.empty()) ++faults;
      } else if (description == "PMC configuration (ENABLE)" ||
                 description == "PMC configuration (DISABLE)") {
        const std::string expected = std::string("PMC_CFGx.EN_DBG_MSG = ") +
                                     (description == "PMC configuration (ENABLE)" ? "1" : "0");
        if (tasks.size() != 1 || tasks[0]->description() != expected) ++faults;
      } else {
        ++faults;
      }
    }
  });
  EXPECT_EQ(faults.load(), 0);
}

TEST_F(ConcurrencyTest, RequestsDuringReinitialisationSeeEitherSetOfSources) {
  std::unique_ptr<TraceSourceConfigApi> api = makeApi();
  ASSERT_TRUE(api->initialize());
  std::atomic<int> faults{0};
  const auto initialise = [&] {
    for (int round = 0; round < 100; ++round) {
      if (!api->initialize()) ++faults;
    }
  };
  readWhileWriting(initialise, 2, [&] {
    const std::string answer = api->getApiResponse(request("get-data", R"({"name":"pmc2"})"));
    if (answer != sourceState("pmc2", 0) && answer != "ERROR: pmc_cfg_api not initialized ") {
      ++faults;
    }
    if (api->getConfig(1).configurations().size() > 2) ++faults;
  });
  EXPECT_EQ(faults.load(), 0);
}

// Each thread runs the whole life of an object of its own through the entry points, as separate
// hosts in one process would.
TEST_F(ConcurrencyTest, SeparateObjectsInSeparateThreadsRunWholeLives) {
  static std::atomic<int> notified{0};
  notified = 0;
  setSourceConfigApiFuncPtr([](std::string) { ++notified; });
  useCentralCollateral();
  writeSources(twoSources, "");

  constexpr int threads = 4;
  constexpr int lives = 50;
  std::atomic<int> faults{0};
  runThreads(threads, [&](int index) {
    pmc_test::HostFixture ownHost;
    // Half the objects read their files in directory mode, half through the collateral lookup.
    const bool directoryMode = index % 2 == 0;
    for (int life = 0; life < lives; ++life) {
      TraceSourceConfigApi* api = directoryMode
                                      ? new TraceSourceConfigApi(baseDir(), "cfg", "top.xml")
                                      : createSourceConfigApi({"", "top.xml"});
      setupSourceConfigApiDependency(api, &ownHost.api, "qel::ZephalonApi");
      if (!initSourceConfigApi(api)) ++faults;
      std::string answer;
      getSourceConfigApiResponse(api, updateRequest("pmc", 1), answer);
      if (answer != "OK") ++faults;
      if (api->getConfig(2).configurations().size() != 2) ++faults;
      const std::string state = api->getApiState();
      if (!api->loadApiState(state)) ++faults;
      getSourceConfigApiResponse(api, request("get-data", R"({"name":"pmc"})"), answer);
      if (answer != sourceState("pmc", 1)) ++faults;
      deleteSourceConfigApi(api);
    }
  });
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(notified.load(), threads * lives * 2);
}

// Call-backs: sinks that call into the object that is calling them, on the same thread.
class CallBackTest : public ConcurrencyTest {
 protected:
  void SetUp() override {
    ConcurrencyTest::SetUp();
    current = this;
    api = makeApi();
    ASSERT_TRUE(api->initialize());
    setSourceConfigApiFuncPtr(&CallBackTest::notificationSink);
  }
  void TearDown() override {
    setSourceConfigApiFuncPtr(nullptr);
    current = nullptr;
    ConcurrencyTest::TearDown();
  }

  static void notificationSink(std::string text) {
    if (current == nullptr) return;
    current->received.push_back(text);
    if (current->onNotification) current->onNotification();
  }

  std::string savedWithBothEnabled() const {
    return R"({"sources":[)" + sourceState("pmc", 1) + "," + sourceState("pmc2", 1) + "]}";
  }

  static CallBackTest* current;
  std::unique_ptr<TraceSourceConfigApi> api;
  std::vector<std::string> received;
  std::function<void()> onNotification;
};
CallBackTest* CallBackTest::current = nullptr;

TEST_F(CallBackTest, RequestsFromTheSinkAreAnswered) {
  std::vector<std::string> answers;
  onNotification = [&] {
    answers.push_back(api->getApiResponse(request("get-data", R"({"name":"pmc"})")));
    answers.push_back(api->getApiResponse(updateRequest("pmc2", 5)));
    answers.push_back(std::to_string(api->getConfig(2).configurations().size()));
    answers.push_back(api->getApiName());
  };
  ASSERT_TRUE(api->loadApiState(savedWithBothEnabled()));
  ASSERT_EQ(received.size(), 2u);
  // The first notification comes before "pmc2" is restored, so its update is overwritten.
  const std::vector<std::string> expected{sourceState("pmc", 1), "OK", "2", "pmc_cfg_api",
                                          sourceState("pmc", 1), "OK", "2", "pmc_cfg_api"};
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(api->getApiResponse(request("get-data", R"({"name":"pmc2"})")), sourceState("pmc2", 5));
}

TEST_F(CallBackTest, ARestoreFromTheSinkIsRefused) {
  std::vector<bool> results;
  onNotification = [&] { results.push_back(api->loadApiState(savedWithBothEnabled())); };
  const ScopedLogSwitches apiLines(true, false);
  const LogCapture capture;
  EXPECT_TRUE(api->loadApiState(savedWithBothEnabled()));
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  EXPECT_EQ(received.size(), 2u);
  EXPECT_TRUE(capture.contains("[pmc_cfg_api] Unable to restore - a restore is in progress"));
  // Once the restore is over, restoring works again.
  onNotification = nullptr;
  EXPECT_TRUE(api->loadApiState(savedWithBothEnabled()));
}

TEST_F(CallBackTest, AnInitialisationFromTheSinkIsRefusedAndTheRestoreGoesOn) {
  std::vector<bool> results;
  onNotification = [&] { results.push_back(api->initialize()); };
  const ScopedLogSwitches apiLines(true, false);
  const LogCapture capture;
  EXPECT_TRUE(api->loadApiState(savedWithBothEnabled()));
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  EXPECT_EQ(received.size(), 2u);
  EXPECT_TRUE(capture.contains(
      "[pmc_cfg_api] Unable to initialize - another call on this object is in progress"));
  // The sources were neither freed nor rebuilt: both keep their restored state.
  EXPECT_EQ(api->getApiState(), savedWithBothEnabled());
  EXPECT_TRUE(api->initialize());
}

// An object that records its deletion, for tests of when deleteSourceConfigApi takes effect.
struct WatchedApi : TraceSourceConfigApi {
  WatchedApi(const std::string& baseDir, std::atomic<bool>& deleted)
      : TraceSourceConfigApi(baseDir, "cfg", "top.xml"), deleted(deleted) {}
  ~WatchedApi() override { deleted = true; }
  std::atomic<bool>& deleted;
};

// A deletion asked for from the sink waits for the restore to end.
TEST_F(CallBackTest, ADeletionFromTheSinkTakesEffectWhenTheRestoreReturns) {
  std::atomic<bool> deleted{false};
  auto* watched = new WatchedApi(baseDir(), deleted);
  watched->setZephalonApi(&host.api);
  ASSERT_TRUE(watched->initialize());
  onNotification = [&] {
    if (received.size() == 1) deleteSourceConfigApi(watched);
    EXPECT_FALSE(deleted);
  };
  EXPECT_TRUE(watched->loadApiState(savedWithBothEnabled()));
  EXPECT_EQ(received.size(), 2u);
  EXPECT_TRUE(deleted);
}

// The sink deletes the object while another thread's request has entered it and waits for its
// lock: the deletion waits for that request too, which is answered in full.
TEST_F(CallBackTest, ADeletionFromTheSinkWaitsForACallThatAnotherThreadBegan) {
  std::atomic<bool> deleted{false};
  auto* watched = new WatchedApi(baseDir(), deleted);
  watched->setZephalonApi(&host.api);
  ASSERT_TRUE(watched->initialize());
  // The request's entry line tells that it has entered the object; it then waits for the lock,
  // which the restore holds.
  const ScopedLogSwitches apiLines(true, false);
  std::atomic<bool> requestEntered{false};
  qel::setLogSink([&](int, const char* text) {
    if (std::string(text).find("DBG: called getSourceConfigApiResponse") != std::string::npos) {
      requestEntered = true;
    }
  });
  std::string answer;
  std::thread requester;
  onNotification = [&] {
    if (received.size() != 1) return;
    requester = std::thread([&] {
      getSourceConfigApiResponse(watched, request("get-data", R"({"name":"pmc"})"), answer);
    });
    while (!requestEntered) std::this_thread::yield();
    deleteSourceConfigApi(watched);
    EXPECT_FALSE(deleted);
  };
  EXPECT_TRUE(watched->loadApiState(savedWithBothEnabled()));
  requester.join();
  qel::setLogSink(nullptr);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(answer, sourceState("pmc", 1));
}

// A log sink that deletes the object on an entry point's own first line: the entry point goes on
// with the object, which goes when the entry point returns.
TEST_F(CallBackTest, ALogSinkMayDeleteTheObjectOnAnEntryPointsOwnLine) {
  const ScopedLogSwitches apiLines(true, false);
  const struct {
    const char* line;
    std::function<void(TraceSourceConfigApi*)> call;
  } entryPoints[] = {
      {"DBG: called initSourceConfigApi",
       [](TraceSourceConfigApi* object) { EXPECT_TRUE(initSourceConfigApi(object)); }},
      {"DBG: called checkSourceConfigApi",
       [](TraceSourceConfigApi* object) {
         std::string report;
         EXPECT_TRUE(checkSourceConfigApi(object, report));
         EXPECT_NE(report.find("\"sources\""), std::string::npos);
       }},
      {"DBG: called getSourceConfigApiResponse",
       [](TraceSourceConfigApi* object) {
         std::string answer;
         getSourceConfigApiResponse(object, request("get-data", R"({"name":"pmc"})"), answer);
         EXPECT_EQ(answer, sourceState("pmc", 0));
       }},
      {"DBG: called getSourceConfigApiName",
       [](TraceSourceConfigApi* object) {
         std::string name;
         getSourceConfigApiName(object, name);
         EXPECT_EQ(name, "pmc_cfg_api");
       }},
      {"DBG: called setupSourceConfigApiDependency",
       [this](TraceSourceConfigApi* object) {
         setupSourceConfigApiDependency(object, &host.api, "qel::ZephalonApi");
       }},
  };
  for (const auto& entryPoint : entryPoints) {
    SCOPED_TRACE(entryPoint.line);
    std::atomic<bool> deleted{false};
    auto* watched = new WatchedApi(baseDir(), deleted);
    watched->setZephalonApi(&host.api);
    ASSERT_TRUE(watched->initialize());
    bool deleteAsked = false;
    qel::setLogSink([&](int, const char* text) {
      if (deleteAsked || std::string(text).find(entryPoint.line) == std::string::npos) return;
      deleteAsked = true;
      deleteSourceConfigApi(watched);
      EXPECT_FALSE(deleted);
    });
    entryPoint.call(watched);
    qel::setLogSink(nullptr);
    EXPECT_TRUE(deleteAsked);
    EXPECT_TRUE(deleted);
  }
}

// A deletion from a thread that holds no call, while another thread's call is in progress, takes
// effect when that call returns; the call is answered in full.
TEST_F(ConcurrencyTest, ADeletionWhileAnotherThreadCallsWaitsForThatCall) {
  std::atomic<bool> deleted{false};
  auto* watched = new WatchedApi(baseDir(), deleted);
  watched->setZephalonApi(&host.api);
  ASSERT_TRUE(watched->initialize());
  std::atomic<bool> inCall{false};
  std::atomic<bool> deletionAsked{false};
  setSourceConfigApiFuncPtr([](std::string) {});
  const ScopedLogSwitches apiLines(true, false);
  qel::setLogSink([&](int, const char* text) {
    if (std::string(text).find("Sending Notification") == std::string::npos) return;
    inCall = true;
    while (!deletionAsked) std::this_thread::yield();
  });
  bool restored = false;
  std::thread restorer(
      [&] { restored = watched->loadApiState(R"({"sources":[)" + sourceState("pmc", 1) + "]}"); });
  while (!inCall) std::this_thread::yield();
  deleteSourceConfigApi(watched);
  EXPECT_FALSE(deleted);
  deletionAsked = true;
  restorer.join();
  qel::setLogSink(nullptr);
  EXPECT_TRUE(restored);
  EXPECT_TRUE(deleted);
}

TEST_F(CallBackTest, TheLogSinkMayCallBackDuringInitialisationAndConfiguration) {
  const ScopedLogSwitches bothLines(true, true);
  std::vector<std::string> answers;
  int refused = 0;
  bool inside = false;
  qel::setLogSink([&](int, const char*) {
    if (inside) return;  // the call-backs' own lines
    inside = true;
    answers.push_back(api->getApiResponse(request("get-data", R"({"name":"pmc"})")));
    if (!api->initialize()) ++refused;
    inside = false;
  });
  EXPECT_TRUE(api->initialize());
  const qel::Configuration all = api->getConfig(2);
  EXPECT_EQ(api->getApiResponse(request("dbg-print", "{}")), "OK");
  qel::setLogSink(nullptr);
  EXPECT_EQ(all.configurations().size(), 2u);
  EXPECT_FALSE(answers.empty());
  EXPECT_EQ(refused, static_cast<int>(answers.size()));
  for (const std::string& answer : answers) {
    EXPECT_TRUE(answer == sourceState("pmc", 0) || answer == "ERROR: pmc_cfg_api not initialized ")
        << answer;
  }
  EXPECT_EQ(api->getApiResponse(request("get-data", R"({"name":"pmc2"})")), sourceState("pmc2", 0));
}
}  // namespace
}  // namespace pmc_api_test
