#ifndef PMC_CFG_API_TOOLS_PMC_HOST_OPTION_TABLE_H_
#define PMC_CFG_API_TOOLS_PMC_HOST_OPTION_TABLE_H_

#include <string>
#include <string_view>

#include "tools/host_sim/options.h"

namespace pmc_harness {
// One option of the command line: how it is spelled, whether it takes a value, what --help says
// of it, and what it does to the options.
struct OptionSpec {
  const char* name;          // "--plugin"
  const char* alias;         // a second spelling that --help does not show ("-h"), or null
  const char* argumentName;  // the value's name in --help ("PATH"); null: the option takes none
  const char* help;          // a '\n' in it starts a further line of help
  // Applies the option to `options`: `value` is the option's value, empty for an option without
  // one. Answers false, with one line of text in `error`, for a value the option does not take.
  bool (*apply)(const std::string& value, Options& options, std::string& error);
};

// Every option the harness knows, in the order --help lists them, read by both the parser and
// --help: adding an option is adding its row to the table in option_table.cpp and its field to
// Options.
class OptionTable {
 public:
  // The option spelled exactly `spelling`, by name or alias, or null when there is none.
  static const OptionSpec* find(std::string_view spelling);
  // The entries of --help for every option, one entry an option, in table order.
  static std::string help();
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_PMC_HOST_OPTION_TABLE_H_
