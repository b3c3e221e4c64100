#ifndef PMC_CFG_API_SRC_API_CALL_SCOPE_H_
#define PMC_CFG_API_SRC_API_CALL_SCOPE_H_

#include <exception>
#include <new>

#include "pmc_cfg_api/debug_switch.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
// The presence of an entry point on an API object, from the moment it takes the object until it
// lets it go. It does not serialise anything: it only keeps the object alive, so that a deletion
// asked for meanwhile (on any thread, or by a sink called on this one) waits until the last
// presence has ended. Nothing may touch the object after the EntryCall that held it has ended.
class EntryCall {
 public:
  explicit EntryCall(TraceSourceConfigApi& api) noexcept : api(api) { api.enter(); }
  ~EntryCall() { api.leave(); }
  EntryCall(const EntryCall&) = delete;
  EntryCall& operator=(const EntryCall&) = delete;

  // Asks for the object's deletion: it is deleted when the last presence on it has ended, which
  // may be this one.
  void deleteWhenLeft() noexcept { api.deletePending.store(true); }

 private:
  TraceSourceConfigApi& api;
};

// One call on an API object, from its start to its return: keeps the object alive as EntryCall
// does, holds the object's lock and counts the call, so that a call-back from a sink can be told
// from a call of its own (nestedCall). It is declared first in a member function, and the
// function touches no member after it ends. Clang does not look into constructors and
// destructors: these two touch the count while they hold the lock.
class PMC_CFG_API_SCOPED_CAPABILITY TraceSourceConfigApi::CallScope {
 public:
  explicit CallScope(TraceSourceConfigApi& api) PMC_CFG_API_ACQUIRE(api.callMutex)
      : presence(api), api(api) {
    api.callMutex.lock();
    ++api.activeCalls;
  }
  ~CallScope() PMC_CFG_API_RELEASE() {
    --api.activeCalls;
    api.callMutex.unlock();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  EntryCall presence;  // ends last, after the lock is released
  TraceSourceConfigApi& api;
};

// Writes the error line of a call that ended in an exception: memory that could not be had, or
// a host object or sink that threw. `function` is the field of the line. Never throws.
inline void reportFailedCall(const char* function) noexcept {
  const char* reason = "an unknown exception";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::exception& exception) {
    reason = exception.what();
  } catch (...) {
  }
  PMC_ERROR_LINE(dbgSrcCfg, function, "[pmc_cfg_api] Call failed - " << reason);
}

// Answers what `work` answers; when it throws, writes the error line of reportFailedCall and
// answers what `failed` answers instead, or, when that throws too (the failure's answer may need
// memory as well), a value-initialised answer. For the boundaries that the host calls: nothing
// thrown inside the plug-in, or by the host objects and sinks it calls, goes past them.
template <typename Work, typename Failed>
auto answerOrFail(const char* function, Work&& work, Failed&& failed) noexcept -> decltype(work()) {
  using Answer = decltype(work());
  try {
    return work();
  } catch (...) {
    reportFailedCall(function);
  }
  try {
    return failed();
  } catch (...) {
    return Answer();
  }
}

// As answerOrFail above, for the work of a call that holds the object's lock. It is a member so
// that clang knows the lock it requires for the lock that `work` and `failed` require.
template <typename Work, typename Failed, typename Answer>
Answer TraceSourceConfigApi::answerOrFail(const char* function, Work&& work,
                                          Failed&& failed) noexcept {
  try {
    return work();
  } catch (...) {
    reportFailedCall(function);
  }
  try {
    return failed();
  } catch (...) {
    return Answer();
  }
}
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_API_CALL_SCOPE_H_
