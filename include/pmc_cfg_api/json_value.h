#ifndef PMC_CFG_API_JSON_VALUE_H_
#define PMC_CFG_API_JSON_VALUE_H_

#include <rapidjson/allocators.h>
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace pmc_cfg_api {
// The C runtime's heap for rapidjson, as rapidjson's own CrtAllocator takes it, except that
// memory which cannot be had is reported by throwing std::bad_alloc: CrtAllocator answers null,
// and rapidjson writes through the pointer it is given. The plug-in's entry points catch the
// exception and answer the call as failed; the documents and buffers it unwinds free what they
// hold.
class JsonAllocator {
 public:
  static const bool kNeedFree = true;
  void* Malloc(std::size_t size) {
    if (size == 0) return nullptr;
    void* memory = std::malloc(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  // On failure `original` is left as it was, still owned by the caller.
  void* Realloc(void* original, std::size_t /*originalSize*/, std::size_t newSize) {
    if (newSize == 0) {
      std::free(original);
      return nullptr;
    }
    void* memory = std::realloc(original, newSize);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  static void Free(void* memory) { std::free(memory); }
};

// The JSON document and value of the plug-in's interface: rapidjson's UTF-8 document with its
// memory pool, both taking their memory from JsonAllocator.
using JsonPoolAllocator = rapidjson::MemoryPoolAllocator<JsonAllocator>;
using JsonDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, JsonPoolAllocator, JsonAllocator>;
using JsonValue = JsonDocument::ValueType;
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_JSON_VALUE_H_
