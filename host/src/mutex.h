#ifndef QEL_STANDIN_MUTEX_H_
#define QEL_STANDIN_MUTEX_H_

#include <mutex>

// Lock annotations that clang checks with -Wthread-safety; other compilers ignore them.
#if defined(__clang__)
#define QEL_STANDIN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QEL_STANDIN_THREAD_ANNOTATION(x)
#endif
#define QEL_STANDIN_CAPABILITY(x) QEL_STANDIN_THREAD_ANNOTATION(capability(x))
#define QEL_STANDIN_SCOPED_CAPABILITY QEL_STANDIN_THREAD_ANNOTATION(scoped_lockable)
#define QEL_STANDIN_GUARDED_BY(x) QEL_STANDIN_THREAD_ANNOTATION(guarded_by(x))
#define QEL_STANDIN_ACQUIRE(...) QEL_STANDIN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QEL_STANDIN_RELEASE(...) QEL_STANDIN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QEL_STANDIN_REQUIRES(...) QEL_STANDIN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))

namespace qel {
// A mutex that clang's lock analysis knows; libstdc++'s std::mutex carries no annotations.
// The host library's own .cpp files use it for their process-wide state.
class QEL_STANDIN_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() QEL_STANDIN_ACQUIRE() { mutex.lock(); }
  void unlock() QEL_STANDIN_RELEASE() { mutex.unlock(); }

 private:
  std::mutex mutex;
};

// Holds `mutex` from its construction to the end of its scope.
class QEL_STANDIN_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) QEL_STANDIN_ACQUIRE(mutex) : held(mutex) { held.lock(); }
  ~MutexLock() QEL_STANDIN_RELEASE() { held.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& held;
};
}  // namespace qel

#endif  // QEL_STANDIN_MUTEX_H_
