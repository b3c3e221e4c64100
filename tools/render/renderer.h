#ifndef PMC_CFG_API_TOOLS_RENDER_RENDERER_H_
#define PMC_CFG_API_TOOLS_RENDER_RENDERER_H_

#include "tools/host_sim/session_events.h"
#include "tools/host_sim/session_output.h"

namespace pmc_harness {
// A writer of everything that a session shows, in one format: what the host's sinks report and
// what the commands produce, into one stream of lines.
class IRenderer : public ISessionEvents, public ISessionOutput {};

// How `check` prints its findings: the report per source, one compiler-style line per problem,
// one SARIF log, GitHub Actions workflow commands, or one Checkstyle XML report.
enum class CheckFormat { Plain, Gcc, Sarif, Github, Checkstyle };
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_RENDERER_H_
