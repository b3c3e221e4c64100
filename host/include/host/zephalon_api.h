#ifndef QEL_STANDIN_ZEPHALON_API_H_
#define QEL_STANDIN_ZEPHALON_API_H_

#include <memory>

#include "host/host_export.h"
#include "host/sequencer.h"
#include "host/target_access.h"
#include "host/target_config.h"

namespace qel {
// The host's own API object, handed to plug-ins as their dependency. It borrows the target
// configuration service and shares the target access object.
class QEL_STANDIN_EXPORT ZephalonApi : public ISequencerApi {
 public:
  ZephalonApi();
  ~ZephalonApi() override;

  // The host's own configuration: empty, labelled "Zephalon configuration".
  Configuration getConfig(int kind) override;
  // May be empty when the host has no target access.
  std::shared_ptr<ITargetAccess> target_access() { return targetAccess; }
  // Stand-in only: how the harness and the tests give it a target.
  void setTargetAccess(std::shared_ptr<ITargetAccess> access) { targetAccess = std::move(access); }

  TargetConfig* targetConfig = nullptr;

 private:
  std::shared_ptr<ITargetAccess> targetAccess;
};
}  // namespace qel

#endif  // QEL_STANDIN_ZEPHALON_API_H_
