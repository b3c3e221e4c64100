#ifndef PMC_CFG_API_TESTS_PMC_PMC_FIXTURE_H_
#define PMC_CFG_API_TESTS_PMC_PMC_FIXTURE_H_

#include <string>

#include "support/source_xml.h"

namespace pmc_test {
// A register-mode file: "PMC_CFG" (written whole, bits 0 and 2 set in the file) in one set,
// the RMW register "PMC_SOFT_STRAP" in another, then `extra` elements.
inline std::string registerModeXml(const std::string& extra = "", const std::string& name = "pmc") {
  return sourceXml(name, R"(  <register_set name="PMC_MMIO">
    <register name="PMC_CFG" offset="0x18" value="0x5"><field name="EN_DBG_MSG" lsb="20"/></register>
  </register_set>
  <register_set name="PMC_STRAPS">
    <register name="PMC_SOFT_STRAP" offset="0x40" rmw_mask="0x2"><field name="STH_DBG_MSG_EN" lsb="1"/></register>
  </register_set>
)" + extra + "\n");
}
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_PMC_PMC_FIXTURE_H_
