// The stand-in host's collateral lookup, log switches, debug log and system-log router.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/collateral_manager.h"
#include "host/debug_ctl.h"
#include "host/router_msg.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/thread_runner.h"
#include "util/collateral_lookup.h"

namespace {
using QEL::SHARED::CollateralBaseLocation;
using QEL::SHARED::CollateralItem;
using QEL::SHARED::CollateralManager;

// Each item as "<path relative to root> [target|variant|stepping|seclevel]".
std::vector<std::string> describe(const std::vector<CollateralItem>& items,
                                  const std::filesystem::path& root) {
  std::vector<std::string> described;
  for (const CollateralItem& item : items) {
    const CollateralBaseLocation& at = item.location;
    described.push_back(std::filesystem::path(item.path).lexically_relative(root).generic_string() +
                        " [" + at.target + "|" + at.variant + "|" + at.stepping + "|" +
                        at.seclevel + "]");
  }
  return described;
}

TEST(CollateralManagerTest, FindsEveryMatchMostSpecificFirst) {
  pmc_test::TempDir dir;
  for (const char* file : {"t/v/s/l/f.xml", "t/v/s/f.xml", "t/v/f.xml", "t/f.xml", "f.xml",
                           "v/f.xml", "t/other.xml"}) {
    dir.write(file, "x");
  }
  const CollateralManager manager(dir.path().string(), false, CollateralBaseLocation{});
  std::vector<CollateralItem> items;
  manager.getItemsWithDefaults(CollateralBaseLocation{"t", "v", "s", "l"}, items, "f.xml", true,
                               false, 0, false);
  EXPECT_EQ(describe(items, dir.path()), (std::vector<std::string>{
                                             "t/v/s/l/f.xml [t|v|s|l]",
                                             "t/v/s/f.xml [t|v|s|]",
                                             "t/v/f.xml [t|v||]",
                                             "t/f.xml [t|||]",
                                             "f.xml [|||]",
                                         }));
  EXPECT_EQ(items.front().path, (dir.path() / "t" / "v" / "s" / "l" / "f.xml").string());

  items.clear();
  manager.getItemsWithDefaults(CollateralBaseLocation{"t", "v", "s", "l"}, items, "f.xml", true,
                               false, 2, false);
  EXPECT_EQ(describe(items, dir.path()),
            (std::vector<std::string>{"t/v/s/l/f.xml [t|v|s|l]", "t/v/s/f.xml [t|v|s|]"}));
}

TEST(CollateralManagerTest, EmptyComponentsAreSkippedWithoutRepeatingAnItem) {
  pmc_test::TempDir dir;
  for (const char* file : {"t/s/f.xml", "t/f.xml", "f.xml", "s/f.xml"}) dir.write(file, "x");
  const CollateralManager manager(dir.path().string(), false, CollateralBaseLocation{});
  std::vector<CollateralItem> items;
  manager.getItemsWithDefaults(CollateralBaseLocation{"t", "", "s", ""}, items, "f.xml", true,
                               false, 0, false);
  EXPECT_EQ(describe(items, dir.path()),
            (std::vector<std::string>{"t/s/f.xml [t||s|]", "t/f.xml [t|||]", "f.xml [|||]"}));
}

TEST(CollateralManagerTest, OnlyExistingFilesAreItems) {
  pmc_test::TempDir dir;
  dir.write("t/f.xml/inside", "a directory of that name is no match");
  dir.write("f.xml", "x");
  const CollateralManager manager(dir.path().string(), false,
                                  CollateralBaseLocation{"t", "", "", ""});
  std::vector<CollateralItem> items;
  manager.getItemsWithDefaults(items, "f.xml", true, false, 0, false);
  EXPECT_EQ(describe(items, dir.path()), std::vector<std::string>{"f.xml [|||]"});
  items.clear();
  manager.getItemsWithDefaults(items, "missing.xml", true, false, 0, false);
  EXPECT_TRUE(items.empty());
  manager.getItemsWithDefaults(items, "", true, false, 0, false);
  EXPECT_TRUE(items.empty());
}

TEST(CollateralManagerTest, TheManagersOwnLocationServesTheShortLookup) {
  pmc_test::TempDir dir;
  dir.write("test/pmc_trace.py", "x");
  const CollateralManager manager(dir.path().string(), false,
                                  CollateralBaseLocation{"test", "", "", ""});
  std::vector<CollateralItem> items;
  manager.getItemsWithDefaults(items, "pmc_trace.py", true, false, 0, false);
  EXPECT_EQ(describe(items, dir.path()), std::vector<std::string>{"test/pmc_trace.py [test|||]"});
}

#if !defined(_WIN32)
TEST(CollateralManagerTest, BackslashesSeparateInTheRootAndTheName) {
  pmc_test::TempDir dir;
  dir.write("t/sub/f.xml", "x");
  std::string root = dir.path().string();
  for (char& c : root) c = c == '/' ? '\\' : c;
  const CollateralManager manager(root + "\\", false, CollateralBaseLocation{"t", "", "", ""});
  std::vector<CollateralItem> items;
  manager.getItemsWithDefaults(items, "sub\\f.xml", true, false, 0, false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, (dir.path() / "t" / "sub" / "f.xml").string());
}
#endif

TEST(CollateralManagerTest, TheCentralManagerIsInstalledAndAskedForFromManyThreadsAtOnce) {
  using QEL::SHARED::CentralCollateralManager;
  pmc_test::TempDir dir;
  const std::vector<std::string> roots = {
      std::filesystem::path(dir.write("a/f.xml", "x")).parent_path().string(),
      std::filesystem::path(dir.write("b/f.xml", "x")).parent_path().string()};
  const auto install = [&roots](std::size_t which) {
    CentralCollateralManager::setInstance(std::make_shared<CollateralManager>(
        roots[which % roots.size()], false, CollateralBaseLocation{}));
  };
  install(0);
  const int rounds = 500;
  std::vector<int> found(4, 0);
  // The even threads install managers, the odd ones look up with them.
  pmc_test::runThreads(static_cast<int>(found.size()), [&](int t) {
    for (int round = 0; round < rounds; ++round) {
      if (t % 2 == 0) {
        install(static_cast<std::size_t>(round));
        continue;
      }
      // The manager answered stays whole while it is used, though others replace it.
      const std::shared_ptr<const CollateralManager> manager =
          CentralCollateralManager::getInstance();
      std::vector<CollateralItem> items;
      if (manager) manager->getItemsWithDefaults(items, "f.xml", true, false, 0, false);
      // Each manager finds the one file below its own root.
      const auto below = [&items](const std::string& root) {
        return items[0].path == (std::filesystem::path(root) / "f.xml").string();
      };
      if (items.size() == 1 && (below(roots[0]) || below(roots[1]))) {
        ++found[static_cast<std::size_t>(t)];
      }
    }
  });
  EXPECT_EQ(found, (std::vector<int>{0, rounds, 0, rounds}));
  CentralCollateralManager::setInstance(nullptr);
  EXPECT_FALSE(CentralCollateralManager::getInstance());
}

// A host that changes its default location while plug-in objects in other threads look up their
// files: the plug-in's fallback lookup reads the four default texts as others set them.
TEST(CollateralManagerTest, TheHostsDefaultsAreSetWhileOtherThreadsLookUpWithThem) {
  using QEL::SHARED::DefaultLocationText;
  DefaultLocationText* const defaults[] = {
      &CollateralBaseLocation::_default_target, &CollateralBaseLocation::_default_variant,
      &CollateralBaseLocation::_default_stepping, &CollateralBaseLocation::_default_seclevel};
  std::vector<std::string> saved;
  for (const DefaultLocationText* text : defaults) saved.push_back(*text);
  // Longer than any short-string buffer, so that a read torn by a write would meet freed memory.
  const std::vector<std::string> values = {"a-default-text-long-enough-to-be-allocated",
                                           "another-default-text-long-enough-to-be-allocated"};
  const auto known = [&values](const std::string& text) {
    return std::find(values.begin(), values.end(), text) != values.end();
  };
  for (DefaultLocationText* text : defaults) *text = values[0];

  const std::size_t setters = 2;
  const int lookups = 4;
  const int rounds = 500;
  std::atomic<int> faults{0};
  // Each setter has two texts of its own, so that every conflict is one of a setter and a lookup.
  const auto set = [&](int setter) {
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t i = static_cast<std::size_t>(setter); i < std::size(defaults);
           i += setters) {
        *defaults[i] = values[(round + i) % values.size()];
      }
    }
  };
  const auto lookUp = [&](int) {
    for (int round = 0; round < rounds; ++round) {
      const pmc_cfg_api::FallbackCollateral fallback = pmc_cfg_api::getFallbackCollateral();
      const CollateralBaseLocation& at = fallback.defaults;
      const CollateralBaseLocation& query = fallback.query;
      const bool whole = known(at.target) && known(at.variant) && known(at.stepping) &&
                         known(at.seclevel) && query.target == "test" && known(query.variant) &&
                         known(query.stepping) && known(query.seclevel);
      if (!whole) ++faults;
    }
  };
  pmc_test::runWritersAndReaders(static_cast<int>(setters), set, lookups, lookUp);
  EXPECT_EQ(faults.load(), 0);

  // With the setters done, the lookup takes the text set last.
  CollateralBaseLocation::_default_variant = "v";
  const pmc_cfg_api::FallbackCollateral fallback = pmc_cfg_api::getFallbackCollateral();
  EXPECT_EQ(fallback.defaults.variant, "v");
  EXPECT_EQ(fallback.query.variant, "v");
  for (std::size_t i = 0; i < saved.size(); ++i) *defaults[i] = saved[i];
}

TEST(DebugCtlTest, OnForAnyValueButEmptyAndZeroAskedAnewEachTime) {
  const DebugCtl debugSwitch("QEL_STANDIN_TEST_DEBUG_SWITCH");
  struct Case {
    const char* value;  // null: unset
    bool on;
  };
  const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    pmc_test::ScopedEnv setting("QEL_STANDIN_TEST_DEBUG_SWITCH", c.value);
    EXPECT_EQ(static_cast<bool>(debugSwitch), c.on);
  }
}

TEST(DebugCtlTest, LinesGoToTheInstalledSinkOrElseToStderr) {
  testing::internal::CaptureStderr();
  callLog(1, "[DEBUG] f:1 to stderr\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[DEBUG] f:1 to stderr\n");

  pmc_test::LogCapture log;
  testing::internal::CaptureStderr();
  callLog(4, "[ERROR] f:2 to the sink\n");
  callLog(1, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, 4);
  EXPECT_EQ(log.lines()[0].text, "[ERROR] f:2 to the sink\n");
}

TEST(DebugCtlTest, ASinkMayLogAndInstallAnotherSinkItself) {
  std::vector<std::string> first;
  std::vector<std::string> second;
  qel::setLogSink([&first, &second](int, const char* text) {
    first.push_back(text);
    if (first.size() != 1) return;
    callLog(1, "logged by the sink\n");
    qel::setLogSink([&second](int, const char* line) { second.push_back(line); });
    callLog(1, "after the sink was replaced\n");
    first.push_back("still running");  // the replaced sink lives on until it returns
  });
  callLog(1, "to the first sink\n");
  callLog(1, "to the second sink\n");
  qel::setLogSink(nullptr);
  EXPECT_EQ(first, (std::vector<std::string>{"to the first sink\n", "logged by the sink\n",
                                             "still running"}));
  EXPECT_EQ(second,
            (std::vector<std::string>{"after the sink was replaced\n", "to the second sink\n"}));
}

TEST(DebugCtlTest, ASinkReplacedWhileAnotherThreadIsInsideItLivesUntilThatCallEnds) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto state = std::make_shared<int>(0);  // what the sink holds
  const std::weak_ptr<int> watch = state;
  qel::setLogSink([&entered, released, state](int, const char*) {
    entered.set_value();
    released.wait();
    ++*state;
  });
  state.reset();
  std::thread logger([] { callLog(1, "slow\n"); });
  entered.get_future().wait();
  qel::setLogSink([](int, const char*) {});
  EXPECT_FALSE(watch.expired());
  release.set_value();
  logger.join();
  EXPECT_TRUE(watch.expired());
  qel::setLogSink(nullptr);
}

TEST(DebugCtlTest, EveryLineReachesExactlyOneSinkWhileSinksAreReplaced) {
  std::atomic<int> received{0};
  const auto counting = [&received](int, const char*) { ++received; };
  qel::setLogSink(counting);
  const int loggers = 4;
  const int lines = 2000;
  pmc_test::runWritersAndReaders(
      1,
      [&](int) {
        for (int round = 0; round < lines; ++round) qel::setLogSink(counting);
      },
      loggers,
      [](int) {
        for (int line = 0; line < lines; ++line) callLog(1, "line\n");
      });
  qel::setLogSink(nullptr);
  EXPECT_EQ(received.load(), loggers * lines);
}

std::vector<std::string>& routed() {
  static std::vector<std::string> messages;
  return messages;
}
void route(std::string message) { routed().push_back(std::move(message)); }

TEST(RouterMsgTest, DeliversEachMessageAsOneJsonTextAndDropsItWithoutAFunction) {
  routed().clear();
  qel::RouterMsg unset;
  EXPECT_FALSE(unset.is_valid());
  unset.reportLogMessage("PMC", "dropped", qel::SystemLogger::Info);

  qel::RouterMsg router;
  router.set_fptr(&route);
  const qel::RouterMsg copy(router);
  copy.get_fptr()("direct");
  qel::RouterMsg(copy).reportLogMessage("P\"MC", "two\nlines", qel::SystemLogger::Error);
  EXPECT_EQ(routed(), (std::vector<std::string>{
                          "direct",
                          R"({"source":"P\"MC","level":3,"message":"two\nlines"})",
                      }));
}
std::atomic<int> firstRouted{0};
std::atomic<int> secondRouted{0};
void routeFirst(std::string) { ++firstRouted; }
void routeSecond(std::string) { ++secondRouted; }

TEST(RouterMsgTest, OneRouterIsSetCopiedAndUsedFromManyThreadsAtOnce) {
  qel::RouterMsg shared;
  shared.set_fptr(&routeFirst);
  const int rounds = 2000;
  std::atomic<int> sent{0};
  const auto setFunctions = [&](int) {
    for (int round = 0; round < rounds; ++round) {
      shared.set_fptr(round % 3 == 0 ? nullptr : round % 3 == 1 ? &routeFirst : &routeSecond);
    }
    shared.set_fptr(&routeSecond);
  };
  const auto copyAndSend = [&](int) {
    for (int round = 0; round < rounds; ++round) {
      qel::RouterMsg copy(shared);
      copy = shared;
      if (copy.is_valid()) ++sent;
      copy.reportLogMessage("PMC", "message", qel::SystemLogger::Info);
      shared.reportLogMessage("PMC", "message", qel::SystemLogger::Info);
    }
  };
  pmc_test::runWritersAndReaders(1, setFunctions, 3, copyAndSend);
  EXPECT_LE(sent.load(), firstRouted + secondRouted);
  EXPECT_EQ(qel::RouterMsg(shared).get_fptr(), &routeSecond);
}
}  // namespace
