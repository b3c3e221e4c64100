// The one rule by which a name that is not known is taken for a known one.
#include "config/suggestion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {
using pmc_cfg_api::config::closestNames;
using pmc_cfg_api::config::didYouMean;

TEST(SuggestionTest, ACaseChangeOrUpToTwoEditsAndOnlyTheClosest) {
  const std::string longName(100000, 'x');
  const std::vector<std::string_view> attributes = {"name", "offset", "value", "rmw_mask",
                                                    "command"};
  const struct {
    const char* written;
    std::vector<std::string_view> candidates;
    std::vector<std::string> closest;
  } cases[] = {
      {"rmw_msk", attributes, {"rmw_mask"}},        // one deletion
      {"ofset", attributes, {"offset"}},            // one deletion
      {"vlaue", attributes, {"value"}},             // two substitutions
      {"COMMAND", attributes, {"command"}},         // letter case alone
      {"cmd", attributes, {}},                      // four edits: another word
      {"name", attributes, {}},                     // the name itself is no suggestion
      {"", attributes, {}},                         // too far from all
      {"Config", {"confg", "config"}, {"config"}},  // letter case before an edit
      {"nam", {"name", "nae"}, {"name", "nae"}},    // a toss-up offers both
      {"enable_fnc", {"name", "enable_func", "disable_func"}, {"enable_func"}},
      {"trace_sources", {"trace_source"}, {"trace_source"}},
      {"halt_cap_warn", {"halt_cap_warn_msg", "halt_cap_warn_msg_no_cpu"}, {}},
      {longName.c_str(), attributes, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.written).substr(0, 20));
    EXPECT_EQ(closestNames(c.written, c.candidates), c.closest);
  }
}

TEST(SuggestionTest, TheTextOffersEachName) {
  EXPECT_EQ(didYouMean({}), "");
  EXPECT_EQ(didYouMean({"a"}), " (did you mean \"a\"?)");
  EXPECT_EQ(didYouMean({"a", "b"}), " (did you mean \"a\" or \"b\"?)");
  EXPECT_EQ(didYouMean({"a", "b", "c"}), " (did you mean \"a\", \"b\" or \"c\"?)");
}
}  // namespace
