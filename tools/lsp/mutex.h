#ifndef PMC_CFG_API_TOOLS_LSP_MUTEX_H_
#define PMC_CFG_API_TOOLS_LSP_MUTEX_H_

#include <mutex>

#include "pmc_cfg_api/thread_annotations.h"

namespace pmc_harness {
// A mutex that clang's lock analysis knows (libstdc++'s std::mutex carries no annotations), for
// the state that the language server's reading and checking threads share. It has lock() and
// unlock(), so std::condition_variable_any waits on it.
class PMC_CFG_API_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() PMC_CFG_API_ACQUIRE() { mutex.lock(); }
  void unlock() PMC_CFG_API_RELEASE() { mutex.unlock(); }

 private:
  std::mutex mutex;
};

// Holds `mutex` from its construction to the end of its scope.
class PMC_CFG_API_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) PMC_CFG_API_ACQUIRE(mutex) : held(mutex) { held.lock(); }
  ~MutexLock() PMC_CFG_API_RELEASE() { held.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& held;
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_LSP_MUTEX_H_
