// The UTF-8 repair that keeps the check report and every --json line of the harness valid, case
// by case.

#include "util/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// `text` with every '~' standing for one U+FFFD.
std::string withReplacements(const std::string& text) {
  std::string result;
  for (const char c : text) result += c == '~' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
  return result;
}

TEST(Utf8RepairTest, EachMaximalIllFormedSubpartBecomesOneReplacementCharacter) {
  struct Case {
    const char* what;
    std::string text;
    std::string repaired;  // '~' is U+FFFD
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII with controls", "plain \t\r\n text", "plain \t\r\n text"},
      {"zero character", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"valid 2, 3 and 4 bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"edges of the valid ranges",
       "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"2-byte sequence cut at the end", "a\xC3", "a~"},
      {"3-byte sequence cut at the end", "a\xE2\x82", "a~"},
      {"4-byte sequence cut at the end", "a\xF0\x9F\x98", "a~"},
      {"cut sequence before ASCII", "\xE2\x82z", "~z"},
      {"cut sequence before a valid one", "\xE2\xF0\x9F\x98\x80", "~\xF0\x9F\x98\x80"},
      {"lone continuation bytes", "\x80 \x80\xBF", "~ ~~"},
      {"overlong 2-byte forms", "\xC0\xAF\xC1\xBF", "~~~~"},
      {"overlong 3-byte form", "\xE0\x80\xAF", "~~~"},
      {"overlong 4-byte form", "\xF0\x8F\xBF\xBF", "~~~~"},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", "~~~~~~"},
      {"above U+10FFFF after F4", "\xF4\x90\x80\x80", "~~~~"},
      {"lead bytes F5 to FF", "\xF5\x80\x80\x80\xFF", "~~~~~"},
      {"mixed, as in the Unicode example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a~~~b~c~~d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pmc_cfg_api::repairUtf8(c.text), withReplacements(c.repaired));
  }
}
}  // namespace
