// Arbitrary saved states restored into the API object over the bundled examples.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    pmc_cfg_api::TraceSourceConfigApi& api = pmc_fuzz::exampleApi();
    api.loadApiState(pmc_fuzz::text(data, size));
    pmc_fuzz::checkApi(api);
  } catch (...) {
    pmc_fuzz::require(false, "nothing throws out of an entry point");
  }
  return 0;
}
