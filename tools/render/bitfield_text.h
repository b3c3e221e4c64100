#ifndef PMC_CFG_API_TOOLS_RENDER_BITFIELD_TEXT_H_
#define PMC_CFG_API_TOOLS_RENDER_BITFIELD_TEXT_H_

#include <string>

#include "tools/host_sim/step_writes.h"

namespace pmc_harness {
// The plain output of `show`: for each step "source NAME, KIND (TITLE), enabled=E
// panelEnabled=P: DESCRIPTION", its tasks below it, and under each register write its line
// "write NAME @0xOFFSET = 0xVALUE (before 0xBEFORE, mask 0xMASK)", a line per field
// ("EN_DBG_MSG [20] 0 → 1") and the register's bit-field picture (bitfieldPicture). A script task
// shows its function and its script after "| ". With `color`, the changed bits and the fields
// they belong to are bold yellow, as check colours its carets. Texts from the files have their
// control characters escaped.
std::string showText(const TreeWrites& writes, bool color);

// A register as four fixed-width rows, bit 31 on the left: the bit numbers (tens above ones),
// the value before and after, a '^' under each changed bit, then a row per field that spans its
// bits ("└─┘ NAME [MSB:LSB] BEFORE → AFTER"). Each row starts with `indent`.
std::string bitfieldPicture(const RegisterWrite& write, const std::string& indent, bool color);

// "NAME [20]" or "NAME [23:20]".
std::string fieldSpan(const FieldWrite& field);
// The field's value before and after as "0 → 1" (hexadecimal above 9).
std::string fieldChange(const FieldWrite& field, std::uint32_t after);
// The name of a trace kind: Start, Stop or Perf.
const char* kindName(int kind);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_BITFIELD_TEXT_H_
