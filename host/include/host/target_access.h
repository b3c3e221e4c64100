#ifndef QEL_STANDIN_TARGET_ACCESS_H_
#define QEL_STANDIN_TARGET_ACCESS_H_

#include <cstdint>

#include "host/host_export.h"

namespace qel {
// The host's view of the target's debug connection.
class QEL_STANDIN_EXPORT ITargetAccess {
 public:
  virtual ~ITargetAccess();
  virtual bool isConnected() = 0;
  virtual std::uint64_t getNumCpus() = 0;
};

// Stand-in only: a target whose answers are set up by the host.
class QEL_STANDIN_EXPORT SimulatedTargetAccess : public ITargetAccess {
 public:
  SimulatedTargetAccess(bool connected, std::uint64_t cpus);
  ~SimulatedTargetAccess() override;

  bool isConnected() override { return connected; }
  std::uint64_t getNumCpus() override { return cpus; }

  bool connected;
  std::uint64_t cpus;
};
}  // namespace qel

#endif  // QEL_STANDIN_TARGET_ACCESS_H_
