#ifndef PMC_HOST_ZEPHALON_API_H_
#define PMC_HOST_ZEPHALON_API_H_

#include <memory>

#include "host/host_export.h"
#include "host/sequencer.h"
#include "host/target_access.h"
#include "host/target_config.h"

namespace qel {
// The host's own API object, handed to plug-ins as their dependency. It borrows the target
// configuration service and shares the target access object.
class PMC_HOST_EXPORT ZephalonApi : public ISequencerApi {
 public:
  ZephalonApi();
  ~ZephalonApi() override;

  // The host's own configuration: empty, labelled "Zephalon configuration".
  Configuration getConfig(int kind) override;
  // May be empty when the host has no target access.
  std::shared_ptr<ITargetAccess> target_access() { return targetAccess; }
  void setTargetAccess(std::shared_ptr<ITargetAccess> access) { targetAccess = std::move(access); }

  TargetConfig* targetConfig = nullptr;

 private:
  std::shared_ptr<ITargetAccess> targetAccess;
};
}  // namespace qel

#endif  // PMC_HOST_ZEPHALON_API_H_
