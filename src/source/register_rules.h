#ifndef PMC_CFG_API_SRC_SOURCE_REGISTER_RULES_H_
#define PMC_CFG_API_SRC_SOURCE_REGISTER_RULES_H_

#include <cstdint>

// The decisions that a trace source takes on the register model of its file, shared by its
// reading of the register sets and by the check of the files.
namespace pmc_cfg_api {
// The rmw_mask of a register that is written whole.
inline constexpr std::uint32_t wholeRegisterMask = 0xFFFFFFFFu;

// Whether the source rebuilds a register as read-modify-write: from its name, offset and fields
// only, as a write, so that its value and its command are not carried over.
constexpr bool isRmwRegister(std::uint32_t rmwMask) { return rmwMask != wholeRegisterMask; }

// Whether a register set is ever handed to the target: one whose `valid` is 0 never is.
constexpr bool isHandedOver(std::uint32_t valid) { return valid != 0; }
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_SOURCE_REGISTER_RULES_H_
