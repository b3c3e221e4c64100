#ifndef QEL_STANDIN_SEQUENCER_H_
#define QEL_STANDIN_SEQUENCER_H_

#include <string>

#include "host/configuration.h"
#include "host/host_export.h"

namespace qel {
// What the host's sequencer asks of a component: its configuration for one step (kind).
class QEL_STANDIN_EXPORT ISequencerApi {
 public:
  ISequencerApi();
  ISequencerApi(const ISequencerApi&);
  ISequencerApi& operator=(const ISequencerApi&);
  virtual ~ISequencerApi();

  virtual Configuration getConfig(int kind) = 0;
};

// What the host asks of a component whose settings it saves and restores.
class QEL_STANDIN_EXPORT ISaveRestore {
 public:
  ISaveRestore();
  ISaveRestore(const ISaveRestore&);
  ISaveRestore& operator=(const ISaveRestore&);
  virtual ~ISaveRestore();

  virtual std::string getApiState() = 0;
  virtual bool loadApiState(const std::string& state) = 0;
};
}  // namespace qel

#endif  // QEL_STANDIN_SEQUENCER_H_
