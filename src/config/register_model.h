#ifndef PMC_CFG_API_SRC_CONFIG_REGISTER_MODEL_H_
#define PMC_CFG_API_SRC_CONFIG_REGISTER_MODEL_H_

#include "config/file_diagnostics.h"
#include "config/register_sets.h"

namespace pmc_cfg_api::config {
// Reports what the register sets the host takes give the target that the file most likely does
// not mean: within a register, fields whose bits overlap, a field name used twice, and value
// bits that no field covers (a note); within a set, a register name used twice, registers whose
// 32-bit spans overlap, and offsets that are not a multiple of 4; across the sets, a register
// name that several hold; and the registers that the source rebuilds as read-modify-write,
// dropping a value or a read. Linear in the registers and fields.
void checkRegisterModel(const RegisterSets& sets, FileDiagnostics& diagnostics);

// "[23:20]", or "[3]" for one bit.
std::string bitRange(unsigned lsb, unsigned width);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_REGISTER_MODEL_H_
