#ifndef PMC_CFG_API_SRC_UTIL_PREFETCH_H_
#define PMC_CFG_API_SRC_UTIL_PREFETCH_H_

#include <cstddef>
#include <cstdint>

#if defined(_M_X64) && !defined(__GNUC__)
#include <xmmintrin.h>
#endif

namespace pmc_cfg_api {
// Asks the processor to fetch the `size` bytes from `start` into its caches, without waiting, so
// that memory that a loop will reach shortly is at hand when it does. A hint only: the bytes need
// not belong to one object, and nothing is read.
inline void prefetchRange(const void* start, std::size_t size) {
  constexpr std::size_t cacheLine = 64;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(start);
  for (std::size_t offset = 0; offset < size; offset += cacheLine) {
    const char* const line = reinterpret_cast<const char*>(first + offset);
#if defined(__GNUC__)
    __builtin_prefetch(line);
#elif defined(_M_X64)
    _mm_prefetch(line, _MM_HINT_T0);
#else
    static_cast<void>(line);
#endif
  }
}
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_PREFETCH_H_
