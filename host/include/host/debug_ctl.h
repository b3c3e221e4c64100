#ifndef QEL_STANDIN_DEBUG_CTL_H_
#define QEL_STANDIN_DEBUG_CTL_H_

#include <functional>
#include <string>

#include "host/host_export.h"

// A setting read from one environment variable. The value is read anew on every query, so a
// process (a test, say) may change the variable and see the effect at once.
class QEL_STANDIN_EXPORT EnvironmentCtl {
 public:
  explicit EnvironmentCtl(const char* variableName);
  virtual ~EnvironmentCtl();

  // Stand-in only: the variable's current value; empty when it is unset.
  std::string value() const;

 protected:
  // The variable's name.
  const char* variable() const { return longName.empty() ? shortName : longName.c_str(); }

 private:
  // The variable's name, in the object itself when it is short, as switch names are.
  char shortName[32] = {};
  std::string longName;
};

// A log switch: on while its variable is set to a non-empty value other than "0".
class QEL_STANDIN_EXPORT DebugCtl : public EnvironmentCtl {
 public:
  explicit DebugCtl(const char* variableName);
  ~DebugCtl() override;

  explicit operator bool() const;
};

// The host's debug log. Level 1 is a debug line, 4 an error line; `text` is a complete line.
// Without an installed sink the line goes to stderr. Any thread may log at any time. The sink
// is called without a lock held, so it may log or install another sink itself; it keeps the
// sink it was given alive until it returns, even if another one is installed meanwhile.
QEL_STANDIN_EXPORT void callLog(int level, const char* text);

namespace qel {
using LogSink = std::function<void(int level, const char* text)>;
// Stand-in only: installs the sink that receives every `callLog` line; an empty function restores
// stderr. Any thread may install at any time, a sink included. It does not wait for calls of the
// sink it replaces: one that another thread is in goes on to its end, so what it uses must outlive
// it. The replaced sink is destroyed once the last such call returns.
QEL_STANDIN_EXPORT void setLogSink(LogSink sink);
}  // namespace qel

#endif  // QEL_STANDIN_DEBUG_CTL_H_
