#ifndef PMC_CFG_API_TOOLS_HOST_SIM_SESSION_OUTPUT_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_SESSION_OUTPUT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel {
class Configuration;
}

namespace pmc_harness {
struct CheckReport;
struct FixResult;

// What became of one task handed to the simulated target.
struct TaskOutcome {
  std::string description;
  bool applied = false;
  std::string message;
};

// The registers of the simulated target by name, as the target reports them.
using RegisterValues = std::map<std::string, std::uint32_t>;

// What the session's commands produce: one call a result, in the order the commands run. Every
// result is written and flushed before the call returns, so that it keeps its place among the
// plug-in's own output. Nothing handed over is kept beyond the call.
class ISessionOutput {
 public:
  virtual ~ISessionOutput() = default;

  // `reason`: for a failed initialisation, the error it stopped at, as a check of the same files
  // finds it ("FILE:LINE:COL: error: TEXT"); empty when there is none to give.
  virtual void initResult(bool result, const std::string& reason) = 0;
  virtual void apiName(const std::string& name) = 0;
  virtual void response(const std::string& answer, int status) = 0;
  // The configuration of `kind` as a tree: label, description, tasks, nested configurations.
  // Its tasks are only read, and must stay valid for the call.
  virtual void configuration(int kind, const qel::Configuration& configuration) = 0;
  // The outcome of every task of `kind`, in the order they were applied, and the target's
  // registers afterwards.
  virtual void applied(int kind, const std::vector<TaskOutcome>& tasks,
                       const RegisterValues& registers) = 0;
  virtual void savedState(const std::string& state) = 0;
  virtual void restoreResult(bool result) = 0;
  virtual void registers(const RegisterValues& registers) = 0;
  // What a check of the configuration files found.
  virtual void check(const CheckReport& report) = 0;
  // What `check --fix` changed in the files.
  virtual void fixed(const FixResult& fixes) = 0;
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_SESSION_OUTPUT_H_
