#ifndef PMC_CFG_API_TOOLS_RENDER_CONTROL_ESCAPE_H_
#define PMC_CFG_API_TOOLS_RENDER_CONTROL_ESCAPE_H_

#include <string>
#include <string_view>

namespace pmc_harness {
// Answers `text` as it may go to a terminal: every control character that a terminal would act
// on is written as a visible escape instead, so that text from configuration files, scripts,
// saved state or the plug-in cannot clear the screen, set the window title, begin a line of its
// own or show a line in another order than it is. The escapes, in lower-case hexadecimal:
//   U+0000..U+001F but tab, and U+007F   "\x" and two digits: ESC is "\x1b", a newline "\x0a"
//   U+0080..U+009F (UTF-8 C2 80..C2 9F)  "\u" and four digits: the CSI U+009B is "\u009b"
//   the bidirectional formatting         "\u" and four digits: U+202E is "\u202e"
//   characters (U+061C, U+200E, U+200F,
//   U+202A..U+202E, U+2066..U+2069) and
//   the line and paragraph separators
//   U+2028, U+2029
//   a lone byte 80..9F, one that         "\x" and two digits: a lone 9B is "\x9b", which a
//   continues no lead byte               terminal in an 8-bit mode takes as CSI
// Every other character, and every other byte of ill-formed UTF-8, stays as it is (a UTF-8
// terminal shows such a byte as a replacement character; the --json lines repair it first).
// A backslash stays as it is, so the text "\x1b" and an escaped ESC look alike. That is
// acceptable for what this is for, a display for people that nothing parses back; the --json
// lines keep every text exact.
std::string escapeControls(std::string_view text);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_CONTROL_ESCAPE_H_
