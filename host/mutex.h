#ifndef PMC_HOST_MUTEX_H_
#define PMC_HOST_MUTEX_H_

#include <mutex>

// Lock annotations that clang checks with -Wthread-safety; other compilers ignore them.
#if defined(__clang__)
#define PMC_HOST_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PMC_HOST_THREAD_ANNOTATION(x)
#endif
#define PMC_HOST_CAPABILITY(x) PMC_HOST_THREAD_ANNOTATION(capability(x))
#define PMC_HOST_SCOPED_CAPABILITY PMC_HOST_THREAD_ANNOTATION(scoped_lockable)
#define PMC_HOST_GUARDED_BY(x) PMC_HOST_THREAD_ANNOTATION(guarded_by(x))
#define PMC_HOST_ACQUIRE(...) PMC_HOST_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define PMC_HOST_RELEASE(...) PMC_HOST_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace qel {
// A mutex that clang's lock analysis knows; libstdc++'s std::mutex carries no annotations.
// The host library's own .cpp files use it for their process-wide state.
class PMC_HOST_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() PMC_HOST_ACQUIRE() { mutex.lock(); }
  void unlock() PMC_HOST_RELEASE() { mutex.unlock(); }

 private:
  std::mutex mutex;
};

// Holds `mutex` from its construction to the end of its scope.
class PMC_HOST_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) PMC_HOST_ACQUIRE(mutex) : held(mutex) { held.lock(); }
  ~MutexLock() PMC_HOST_RELEASE() { held.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& held;
};
}  // namespace qel

#endif  // PMC_HOST_MUTEX_H_
