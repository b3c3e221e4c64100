// Arbitrary XML as a top-level file, and as the file of the one source "pmc" that a fixed
// top-level file lists.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "support/source_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool listed = pmc_fuzz::host().write(
      "fuzz_one_source.xml", pmc_test::topLevelXml({{"pmc", "fuzz_input.xml"}}));
  try {
    pmc_fuzz::require(
        listed && pmc_fuzz::host().write("fuzz_input.xml", pmc_fuzz::text(data, size)),
        "the input file is written");
    for (const char* topFile : {"fuzz_input.xml", "fuzz_one_source.xml"}) {
      bool initialized = false;
      pmc_fuzz::checkApi(*pmc_fuzz::createApi(topFile, initialized));
    }
  } catch (...) {
    pmc_fuzz::require(false, "nothing throws out of an entry point");
  }
  return 0;
}
