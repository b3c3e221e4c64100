/*
 * Changes environment variables for a scope. The old value is copied before the change, since the
 * text getenv returns may not survive it, and is written back on destruction. Objects for one
 * variable must therefore end in reverse order of their creation.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace pmc_test {
namespace {
void setVariable(const std::string& name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name.c_str(), value != nullptr ? value : "");  // an empty value removes it
#else
  if (value != nullptr) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}
}  // namespace

ScopedEnv::ScopedEnv(const char* variable, const char* value) : name(variable), hadValue(false) {
  if (const char* old = std::getenv(variable)) {
    hadValue = true;
    oldValue = old;
  }
  setVariable(name, value);
}

ScopedEnv::~ScopedEnv() { setVariable(name, hadValue ? oldValue.c_str() : nullptr); }

ScopedLogSwitches::ScopedLogSwitches(bool api, bool sources)
    : apiSwitch("TRACE_SRC_CFG_API_DEBUG_PMC", api ? "1" : nullptr),
      sourceSwitch("TRACE_SRC_DEBUG_PMC", sources ? "1" : nullptr) {}
}  // namespace pmc_test
