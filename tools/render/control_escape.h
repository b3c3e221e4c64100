#ifndef PMC_CFG_API_TOOLS_RENDER_CONTROL_ESCAPE_H_
#define PMC_CFG_API_TOOLS_RENDER_CONTROL_ESCAPE_H_

#include <string>
#include <string_view>

namespace pmc_harness {
// Answers `text` as it may go to a terminal: every control character that a terminal would act
// on is written as a visible escape instead, so that text from configuration files, scripts,
// saved state or the plug-in cannot clear the screen, set the window title or begin a line of
// its own. The escapes, in lower-case hexadecimal:
//   the bytes 00..1F but tab, and 7F   "\x" and two digits: ESC is "\x1b", a newline "\x0a"
//   U+0080..U+009F (UTF-8 C2 80..C2 9F) "\u" and four digits: the CSI U+009B is "\u009b"; the
//                                       code point is named, since it is one character of two
//                                       bytes
// Every other byte stays as it is. The bytes 80..9F are continuation bytes of many characters
// (U+20AC is E2 82 AC), so only the pair C2 80..9F is a C1 control; C2 never continues another
// sequence, so the pair is one wherever it stands. Ill-formed UTF-8 stays too, as the plain
// output prints it (the --json lines repair it first, with repairUtf8, which keeps these pairs
// and adds no controls): a lone byte 80..9F is no control to a UTF-8 terminal, which shows it as
// a replacement character. A backslash stays as it is, so the text "\x1b" and an escaped ESC
// look alike. That is acceptable for what this is for, a display for people that nothing parses
// back; the --json lines keep every text exact.
std::string escapeControls(std::string_view text);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_CONTROL_ESCAPE_H_
