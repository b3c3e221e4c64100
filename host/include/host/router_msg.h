#ifndef QEL_STANDIN_ROUTER_MSG_H_
#define QEL_STANDIN_ROUTER_MSG_H_

#include <atomic>
#include <string>

#include "host/host_export.h"

namespace qel {
class QEL_STANDIN_EXPORT SystemLogger {
 public:
  enum LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };
};

// A route into the host's system log. The function it holds receives each message as one
// compact JSON text: {"source":"...","level":N,"message":"..."}. The function is read and
// written atomically, so one router (such as the process-wide one) may be set in one thread
// while others copy it or deliver through it.
class QEL_STANDIN_EXPORT RouterMsg {
 public:
  using Receiver = void (*)(std::string);

  RouterMsg();
  // A copy holds the function that `other` holds at that moment.
  RouterMsg(const RouterMsg& other);
  RouterMsg& operator=(const RouterMsg& other);
  virtual ~RouterMsg();

  bool is_valid() const { return receiver.load() != nullptr; }
  Receiver get_fptr() const { return receiver.load(); }
  void set_fptr(Receiver fptr) { receiver.store(fptr); }
  // Delivers the message to the function held when it is called; a router without a function
  // drops it.
  void reportLogMessage(std::string source, std::string message, SystemLogger::LogLevel level);

 private:
  std::atomic<Receiver> receiver{nullptr};
};
}  // namespace qel

#endif  // QEL_STANDIN_ROUTER_MSG_H_
