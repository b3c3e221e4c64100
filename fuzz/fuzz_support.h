#ifndef PMC_CFG_API_FUZZ_FUZZ_SUPPORT_H_
#define PMC_CFG_API_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/zephalon_api.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/host_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_collateral_root.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace pmc_fuzz {
// A host for the fuzz targets, made once per process: a fresh directory holding copies of the
// bundled examples, installed as the central collateral manager's root, a simulated target that
// is connected, has one CPU and is halt-capable, and both log switches on with every line
// dropped (kept on stderr when PMC_FUZZ_VERBOSE is set), so that the log lines are composed from
// the hostile texts too.
class FuzzHost {
 public:
  FuzzHost();
  FuzzHost(const FuzzHost&) = delete;
  FuzzHost& operator=(const FuzzHost&) = delete;

  // Writes `text` to `fileName` in the collateral directory; answers false when it cannot.
  bool write(const std::string& fileName, const std::string& text) const;
  // Removes `fileName` from the collateral directory; answers false when it is still there.
  bool remove(const std::string& fileName) const;

  qel::ZephalonApi& api() { return host.api; }

 private:
  pmc_test::TempDir collateralDir{"pmc_fuzz_"};
  pmc_test::ScopedCollateralRoot collateral{collateralDir.path()};
  pmc_test::ScopedLogSwitches switches{true, true};
  std::optional<pmc_test::ScopedLogSink> dropped;
  pmc_test::HostFixture host;
};

// The process's host.
FuzzHost& host();

struct ApiDeleter {
  void operator()(pmc_cfg_api::TraceSourceConfigApi* api) const;
};
using ApiPtr = std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi, ApiDeleter>;

// An API object made through the entry points in collateral mode for the top-level file
// `topFile`, with the host's API object as its dependency, not yet initialised.
ApiPtr makeApi(const std::string& topFile);

// The object of makeApi, initialised; `initialized` receives what `initSourceConfigApi`
// answered.
ApiPtr createApi(const std::string& topFile, bool& initialized);

// The API object over the bundled examples ("pmc" in register mode, "pmc_script" in script
// mode), made at the first call and kept for the process; its state is the state it had right
// after initialisation again on every call.
pmc_cfg_api::TraceSourceConfigApi& exampleApi();

// Ends the process with a message when `condition` is false: a broken invariant is a finding.
// The message is followed by the texts of the thread's FailureContext objects, innermost first,
// each byte outside printable ASCII (and the backslash) written as \xNN.
void require(bool condition, const char* what);

// A text that a broken invariant prints while the object lives on this thread (what the target
// was looking at: a report, a state), under `label`. Both must outlive the object.
class FailureContext {
 public:
  FailureContext(const char* label, const std::string& text);
  ~FailureContext();
  FailureContext(const FailureContext&) = delete;
  FailureContext& operator=(const FailureContext&) = delete;

 private:
  friend void require(bool condition, const char* what);
  const char* label;
  const std::string& text;
  FailureContext* outer;
};

// The answer of getSourceConfigApiResponse, which must answer 0.
std::string respond(pmc_cfg_api::TraceSourceConfigApi* api, const std::string& request);

// What must hold for every API object whatever it was fed: the state getApiState writes
// restores to the same text, each request type gets an answer, and every configuration kind
// can be asked for.
void checkApi(pmc_cfg_api::TraceSourceConfigApi& api);

// The bytes as a text.
inline std::string text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
}  // namespace pmc_fuzz

#endif  // PMC_CFG_API_FUZZ_FUZZ_SUPPORT_H_
