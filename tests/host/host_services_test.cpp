// The stand-in host's collateral lookup, log switches, debug log and system-log router.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/collateral_manager.h"
#include "host/debug_ctl.h"
#include "host/router_msg.h"
#include "support/test_support.h"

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

TEST(DebugCtlTest, OnForAnyValueButEmptyAndZeroAskedAnewEachTime) {
  const DebugCtl debugSwitch("PMC_HOST_TEST_DEBUG_SWITCH");
  struct Case {
    const char* value;  // null: unset
    bool on;
  };
  const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    pmc_test::ScopedEnv setting("PMC_HOST_TEST_DEBUG_SWITCH", c.value);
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
}  // namespace
