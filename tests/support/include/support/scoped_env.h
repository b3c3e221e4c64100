#ifndef PMC_CFG_API_TESTS_SUPPORT_SCOPED_ENV_H_
#define PMC_CFG_API_TESTS_SUPPORT_SCOPED_ENV_H_

#include <string>

namespace pmc_test {
// Sets an environment variable of this process for the life of the object, then gives it back
// the value it had, or unsets it again. A null `value` unsets it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name;
  bool hadValue;
  std::string oldValue;
};

// Turns the plug-in's two log switches on or off for the life of the object:
// TRACE_SRC_CFG_API_DEBUG_PMC (`api`: the entry points and the API object) and
// TRACE_SRC_DEBUG_PMC (`sources`: the trace sources).
class ScopedLogSwitches {
 public:
  ScopedLogSwitches(bool api, bool sources);

 private:
  ScopedEnv apiSwitch;
  ScopedEnv sourceSwitch;
};
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_SCOPED_ENV_H_
