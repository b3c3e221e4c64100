// Arbitrary JSON read as a source's integers and as its state.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "pmc/trace_source.h"
#include "util/json_text.h"

namespace {
// Makes getJsonInteger callable from here through the using-declaration.
class ExposedSource : public pmc_cfg_api::TraceSource {
 public:
  using pmc_cfg_api::TraceSource::getJsonInteger;
};

void checkInteger(ExposedSource& source, const pmc_cfg_api::JsonValue& value) {
  // A marker that shows whether a refused value was written anyway.
  int result = 12345;
  const bool taken = source.getJsonInteger(value, result);
  // IsInt is about the int range: 2147483647 must be taken, while 2147483648 and 1.5 must be
  // refused. For a string only the acceptance is checked, not the number read.
  pmc_fuzz::require(taken == (value.IsInt() || value.IsString()), "integers and strings are taken");
  pmc_fuzz::require(!value.IsInt() || result == value.GetInt(), "an integer is read exactly");
  pmc_fuzz::require(taken || result == 12345, "a refused value leaves the integer alone");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    ExposedSource source;
    const std::string json = pmc_fuzz::text(data, size);
    pmc_cfg_api::JsonDocument document;
    // The root is tried as a value itself, so a bare 7 is covered; an object root must be refused
    // before its members are tried singly.
    if (pmc_cfg_api::parseJson(json, document)) checkInteger(source, document);
    if (document.IsObject()) {
      for (const auto& member : document.GetObject()) checkInteger(source, member.value);
    }
    // The answer is ignored since arbitrary text may be refused; whatever state results must still
    // survive the round trip below.
    source.updateFromJson(json);
    const std::string state = source.getJsonString();
    pmc_fuzz::require(source.updateFromJson(state) && source.getJsonString() == state,
                      "the source's own state restores to the same text");
  } catch (...) {
    pmc_fuzz::require(false, "nothing throws out of an entry point");
  }
  return 0;
}
