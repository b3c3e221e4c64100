#ifndef QEL_STANDIN_SHARED_SLOT_H_
#define QEL_STANDIN_SHARED_SLOT_H_

#include <memory>
#include <utility>

#include "mutex.h"

namespace qel {
// A process-wide object that any thread may replace while others use it: the log sink, the
// central collateral manager. `get` answers a counted reference, so an object
// replaced while some thread still uses it lives until that use ends; the replaced one is
// released after the lock, since its destructor may call back into the host.
template <typename T>
class SharedSlot {
 public:
  std::shared_ptr<const T> get() {
    const MutexLock lock(mutex);
    return object;
  }
  void set(std::shared_ptr<const T> replacement) {
    const MutexLock lock(mutex);
    object.swap(replacement);
  }  // the lock ends before `replacement`, which now holds the replaced object

 private:
  Mutex mutex;  // guards the pointer below
  std::shared_ptr<const T> object QEL_STANDIN_GUARDED_BY(mutex);
};
}  // namespace qel

#endif  // QEL_STANDIN_SHARED_SLOT_H_
