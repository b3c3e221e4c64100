#ifndef PMC_CFG_API_TOOLS_HOST_SIM_TRACE_KINDS_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_TRACE_KINDS_H_

namespace pmc_harness {
// One step of a trace session: the configuration kind the host's sequencer asks the plug-in for,
// and the name the host gives that step.
struct TraceKind {
  int kind;
  const char* title;
};

// The steps of a trace session, in the order the host's sequencer runs them.
inline constexpr TraceKind traceSequence[] = {
    {0, "Start Trace Config"},
    {2, "Perf Config"},
    {1, "Stop Trace Config"},
};

// The title of the step that applies `kind`, or the empty text for a kind no step applies.
constexpr const char* traceKindTitle(int kind) {
  for (const TraceKind& step : traceSequence) {
    if (step.kind == kind) return step.title;
  }
  return "";
}
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_TRACE_KINDS_H_
