#include "tools/host_sim/help_entry.h"

namespace pmc_harness {
namespace {
constexpr std::string_view entryIndent = "  ";
constexpr std::size_t labelWidth = 25;
}  // namespace

std::string helpEntry(std::string_view name, const char* argumentName, std::string_view text) {
  std::string label(name);
  if (argumentName != nullptr) label += std::string(" ") + argumentName;
  std::string entry(entryIndent);
  entry += label;
  // A label as wide as the column still keeps one blank before its text.
  entry.append(label.size() < labelWidth ? labelWidth - label.size() : 1, ' ');
  const std::string continuation = '\n' + std::string(entryIndent.size() + labelWidth, ' ');
  for (const char c : text) {
    if (c == '\n') {
      entry += continuation;
    } else {
      entry += c;
    }
  }
  entry += '\n';
  return entry;
}
}  // namespace pmc_harness
