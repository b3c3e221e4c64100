// The benchmark binary's entry: every benchmark runs with the plug-in's logging switched off.
#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "support/scoped_env.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Every JSON document takes a 64 KiB block from the heap and gives it back at once. Depending on
  // where earlier benchmarks left the top of the heap, glibc would hand that block back to the
  // system on every iteration and take it again, and the two system calls would swamp what is
  // measured. Keeping freed memory makes every benchmark start from the same allocator.
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
  const pmc_test::ScopedLogSwitches off(false, false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
