#ifndef PMC_CFG_API_SRC_CONFIG_REGISTER_SETS_H_
#define PMC_CFG_API_SRC_CONFIG_REGISTER_SETS_H_

#include <pugixml.hpp>
#include <vector>

#include "config/file_diagnostics.h"
#include "report/check_report.h"

namespace pmc_cfg_api::config {
// The register sets of a source's file as the host reads them.
struct RegisterSets {
  std::size_t sets = 0;                    // the sets the host takes
  std::vector<CheckedRegister> registers;  // the registers it takes, set by set, in order
};

// Reads the "register_set" element `set` by the register-set format into `into`, reporting
// every entry the host leaves out, with every reason it has, each where it stands, and whatever
// of the set the host ignores. A set that is left out is still read through, for what else is
// wrong in it.
void readRegisterSet(const pugi::xml_node& set, FileDiagnostics& diagnostics, RegisterSets& into);

}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_REGISTER_SETS_H_
