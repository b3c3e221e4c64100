#ifndef PMC_HOST_ROUTER_MSG_H_
#define PMC_HOST_ROUTER_MSG_H_

#include <string>

#include "host/host_export.h"

namespace qel {
class PMC_HOST_EXPORT SystemLogger {
 public:
  enum LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };
};

// A route into the host's system log. The function it holds receives each message as one
// compact JSON text: {"source":"...","level":N,"message":"..."}.
class PMC_HOST_EXPORT RouterMsg {
 public:
  using Receiver = void (*)(std::string);

  RouterMsg();
  RouterMsg(const RouterMsg&);
  RouterMsg& operator=(const RouterMsg&);
  virtual ~RouterMsg();

  bool is_valid() const { return receiver != nullptr; }
  Receiver get_fptr() const { return receiver; }
  void set_fptr(Receiver fptr) { receiver = fptr; }
  // Delivers the message; a router without a function drops it.
  void reportLogMessage(std::string source, std::string message, SystemLogger::LogLevel level);

 private:
  Receiver receiver = nullptr;
};
}  // namespace qel

#endif  // PMC_HOST_ROUTER_MSG_H_
