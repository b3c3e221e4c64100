#ifndef PMC_CFG_API_SRC_CONFIG_REGISTER_SETS_H_
#define PMC_CFG_API_SRC_CONFIG_REGISTER_SETS_H_

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "config/file_diagnostics.h"
#include "report/check_report.h"

namespace pmc_cfg_api::config {
// A field of a register the host takes, as the target sees it.
struct ModelField {
  std::string name;
  unsigned lsb = 0;
  unsigned width = 1;
  Range at;  // of the element
};

// A register the host takes, with what its attributes say.
struct ModelRegister {
  std::size_t set = 0;  // its set, an index of RegisterSets::model
  std::string name;
  std::uint64_t offset = 0;
  std::uint32_t value = 0;
  std::uint32_t rmwMask = 0xFFFFFFFFu;
  bool hasValue = false;
  bool isRead = false;                     // command="read"
  Range at, offsetAt, valueAt, commandAt;  // the values' ranges are the element's without one
  std::vector<ModelField> fields;
};

// A register set the host takes.
struct ModelSet {
  std::string name;
  std::uint32_t valid = 1;
  Range at, validAt;  // of the element, and of the "valid" value (the element's without one)
};

// The register sets of a source's file as the host reads them.
struct RegisterSets {
  std::size_t sets = 0;                       // the sets the host takes
  std::vector<CheckedRegister> registers;     // the registers it takes, set by set, in order
  std::vector<ModelSet> model;                // the sets it takes, in order
  std::vector<ModelRegister> modelRegisters;  // as `registers`, with what the file says of each
};

// Reads the "register_set" element `set` by the register-set format into `into`, reporting
// every entry the host leaves out, with every reason it has, each where it stands, and whatever
// of the set the host ignores. A set that is left out is still read through, for what else is
// wrong in it.
void readRegisterSet(const pugi::xml_node& set, FileDiagnostics& diagnostics, RegisterSets& into);

}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_REGISTER_SETS_H_
