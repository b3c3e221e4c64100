#ifndef PMC_CFG_API_TOOLS_HOST_SIM_HELP_ENTRY_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_HELP_ENTRY_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace pmc_harness {
// One entry of the --help text, as its lines: two blanks, then the label, `name` followed by a
// blank and `argumentName` unless that is null, padded to the width of the label column, then
// `text`. Every '\n' in `text` starts a further line, whose text lines up under the first.
std::string helpEntry(std::string_view name, const char* argumentName, std::string_view text);

// The entries of every row of `table`, in order, each row giving helpEntry its `name`,
// `argumentName` and `help`.
template <typename Row, std::size_t rowCount>
std::string helpEntries(const Row (&table)[rowCount]) {
  std::string text;
  for (const Row& row : table) text += helpEntry(row.name, row.argumentName, row.help);
  return text;
}
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_HELP_ENTRY_H_
