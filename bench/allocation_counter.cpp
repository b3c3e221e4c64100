// The allocation counter of the benchmark binary. With glibc the binary defines malloc and its
// kin, which every library of the process (the plug-in's, the host's, the C++ library's, and so
// operator new and rapidjson's pools) calls; elsewhere it replaces the global operator new only.
// The count is per thread and a plain increment, so that counting does not slow the timed loops
// down: a benchmark counts on the thread that runs it.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench_support.h"

namespace {
thread_local std::uint64_t allocationCount = 0;
}  // namespace

namespace pmc_bench {
std::uint64_t getAllocationCount() { return allocationCount; }
}  // namespace pmc_bench

#if defined(__GLIBC__)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
  ++allocationCount;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  ++allocationCount;
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  ++allocationCount;
  return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  ++allocationCount;
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  ++allocationCount;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  ++allocationCount;
  *block = __libc_memalign(alignment, size);
  return *block != nullptr || size == 0 ? 0 : 12;  // ENOMEM
}
void free(void* block) { __libc_free(block); }
}
#else
namespace {
void* allocate(std::size_t size) {
  ++allocationCount;
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocationCount;
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++allocationCount;
  return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif
