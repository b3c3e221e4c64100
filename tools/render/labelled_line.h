#ifndef PMC_CFG_API_TOOLS_RENDER_LABELLED_LINE_H_
#define PMC_CFG_API_TOOLS_RENDER_LABELLED_LINE_H_

#include <string>

namespace pmc_harness {
// Lines of the plain output start with a label padded to this width, so that their values line
// up.
inline constexpr std::size_t labelWidth = 10;

// "label     " followed by `value` and a newline.
inline std::string labelled(const std::string& label, const std::string& value) {
  std::string line = label;
  if (line.size() < labelWidth) line.append(labelWidth - line.size(), ' ');
  return line + value + '\n';
}
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_LABELLED_LINE_H_
