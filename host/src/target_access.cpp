#include "host/target_access.h"

namespace qel {
ITargetAccess::~ITargetAccess() = default;

SimulatedTargetAccess::SimulatedTargetAccess(bool connected, std::uint64_t cpus)
    : connected(connected), cpus(cpus) {}
SimulatedTargetAccess::~SimulatedTargetAccess() = default;
}  // namespace qel
