#include "host/sequencer.h"

namespace qel {
ISequencerApi::ISequencerApi() = default;
ISequencerApi::ISequencerApi(const ISequencerApi&) = default;
ISequencerApi& ISequencerApi::operator=(const ISequencerApi&) = default;
ISequencerApi::~ISequencerApi() = default;

ISaveRestore::ISaveRestore() = default;
ISaveRestore::ISaveRestore(const ISaveRestore&) = default;
ISaveRestore& ISaveRestore::operator=(const ISaveRestore&) = default;
ISaveRestore::~ISaveRestore() = default;
}  // namespace qel
