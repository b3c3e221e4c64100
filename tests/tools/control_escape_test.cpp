// The escaping that keeps the harness's plain output from acting on the terminal, case by case.

#include "tools/render/control_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(ControlEscapeTest, ControlCharactersBecomeEscapesAndEverythingElseStays) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"plain text, tab and backslash", "a\tb \\x1b c", "a\tb \\x1b c"},
      {"ESC sequences and BEL", "\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
      {"newline and carriage return", "one\r\ntwo\n", "one\\x0d\\x0atwo\\x0a"},
      {"zero character, the ends of C0, DEL", std::string("\0\x01\x1f\x20\x7e\x7f", 6),
       "\\x00\\x01\\x1f \x7e\\x7f"},
      {"C1 controls U+0080, CSI U+009B, U+009F",
       "\xC2\x80\xC2\x9B"
       "31m\xC2\x9F",
       "\\u0080\\u009b31m\\u009f"},
      {"U+00A0 and U+00FF stay", "\xC2\xA0\xC3\xBF", "\xC2\xA0\xC3\xBF"},
      {"multi-byte characters with bytes 80..9F stay", "\xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"lone bytes 80..9F are escaped, the rest of a cut sequence stays",
       "\x9B\x80\xFF\xED\xA0\x80", "\\x9b\\x80\xFF\xED\xA0\x80"},
      {"bidirectional formatting characters",
       "a\xE2\x80\xAE"
       "b\xE2\x81\xA6"
       "c\xE2\x80\x8F"
       "d\xD8\x9C",
       "a\\u202eb\\u2066c\\u200fd\\u061c"},
      {"line and paragraph separators", "x\xE2\x80\xA8y\xE2\x80\xA9", "x\\u2028y\\u2029"},
      {"other general punctuation stays", "\xE2\x80\x94\xE2\x80\x8B", "\xE2\x80\x94\xE2\x80\x8B"},
      {"C2 at the end, or before no continuation byte", "\xC2 \xC2", "\xC2 \xC2"},
      {"C1 after a cut sequence", "\xE2\xC2\x9B", "\xE2\\u009b"},
      {"a control between the two bytes of a C1 form", "\xC2\x1b\x9B", "\xC2\\x1b\\x9b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pmc_harness::escapeControls(c.text), c.shown);
  }
}
}  // namespace
