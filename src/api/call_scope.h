#ifndef PMC_CFG_API_SRC_API_CALL_SCOPE_H_
#define PMC_CFG_API_SRC_API_CALL_SCOPE_H_

#include "pmc_cfg_api/trace_source_config_api.h"

namespace pmc_cfg_api {
// One call on an API object, from its start to its return: holds the object's lock and counts
// the call, so that a call-back from a sink can be told from a call of its own. The outermost
// scope carries out a deletion that a call-back asked for; it is therefore declared first in a
// member function, and the function touches no member after it ends.
class TraceSourceConfigApi::CallScope {
 public:
  explicit CallScope(TraceSourceConfigApi& api) : api(api) {
    api.callMutex.lock();
    ++api.activeCalls;
  }
  ~CallScope() {
    const bool deleteNow = --api.activeCalls == 0 && api.deletePending;
    api.callMutex.unlock();
    if (deleteNow) delete &api;
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // Whether this call began inside another call on the same object.
  bool nested() const { return api.activeCalls > 1; }

 private:
  TraceSourceConfigApi& api;
};
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_API_CALL_SCOPE_H_
