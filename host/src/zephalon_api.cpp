#include "host/zephalon_api.h"

namespace qel {
ZephalonApi::ZephalonApi() = default;
ZephalonApi::~ZephalonApi() = default;

Configuration ZephalonApi::getConfig(int) { return Configuration("Zephalon configuration"); }
}  // namespace qel
