// The global allocation functions of the benchmark binary: the standard ones, counting each call.
// They replace the library's for the whole process, the plug-in and host libraries included.
// rapidjson's pools use malloc directly, and over-aligned blocks keep the library's functions:
// neither is counted.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench_support.h"

namespace {
std::atomic<std::uint64_t> allocationCount{0};

void* allocate(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
}  // namespace

namespace pmc_bench {
std::uint64_t getAllocationCount() { return allocationCount.load(std::memory_order_relaxed); }
}  // namespace pmc_bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
