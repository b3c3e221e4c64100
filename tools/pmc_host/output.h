#ifndef PMC_CFG_API_TOOLS_PMC_HOST_OUTPUT_H_
#define PMC_CFG_API_TOOLS_PMC_HOST_OUTPUT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel {
class Configuration;
}

namespace pmc_harness {
// What became of one task handed to the simulated target.
struct TaskOutcome {
  std::string description;
  bool applied = false;
  std::string message;
};

// Prints what happens in a session, in the order it happens: with `json`, one compact JSON object
// a line on stdout, always valid UTF-8 (each ill-formed part of a text, as repairUtf8 finds it,
// becomes U+FFFD); otherwise aligned lines for people on stdout and log lines on stderr, their
// texts byte for byte as they came. Every line is flushed at once, so that it keeps its place
// among the plug-in's own output.
class Output {
 public:
  explicit Output(bool jsonLines);

  void initResult(bool result);
  void apiName(const std::string& name);
  void response(const std::string& answer, int status);
  // Shows the configuration as a tree: label, description, tasks, nested configurations.
  void configuration(int kind, const qel::Configuration& configuration);
  // Shows the outcome of every task of one kind and the target's registers afterwards.
  void applied(int kind, const std::vector<TaskOutcome>& tasks,
               const std::map<std::string, std::uint32_t>& registers);
  void savedState(const std::string& state);
  void restoreResult(bool result);
  void registers(const std::map<std::string, std::uint32_t>& registers);

  // One callLog line; `text` is a complete line, ending with its newline.
  void logLine(int level, const char* text);
  // One call of the plug-in's notification sink.
  void notification(const std::string& text);
  // One system-log message, as the router delivers it: {"source":...,"level":N,"message":...}.
  void systemLog(const std::string& messageJson);

  // The name of the step of a trace session that applies `kind`, or the empty text.
  static std::string kindTitle(int kind);

 private:
  bool json;
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_PMC_HOST_OUTPUT_H_
