#ifndef PMC_CFG_API_TESTS_RELEASE_PLUGIN_LIBRARY_H_
#define PMC_CFG_API_TESTS_RELEASE_PLUGIN_LIBRARY_H_

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace pmc_release_test {
// The plug-in library loaded by path at run time, as a host loads it, unloaded by `close` or at
// the end of its scope.
class PluginLibrary {
 public:
  explicit PluginLibrary(const std::string& path) : path(path) {
#if defined(_WIN32)
    handle = LoadLibraryA(path.c_str());
#else
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~PluginLibrary() { close(); }
  PluginLibrary(const PluginLibrary&) = delete;  // it owns the handle
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool loaded() const { return handle != nullptr; }
  // The exported function `name` as type `Function`, or null.
  template <typename Function>
  Function find(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<Function>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return reinterpret_cast<Function>(dlsym(handle, name));
#endif
  }
  // Answers whether unloading succeeded; harmless when nothing is loaded.
  bool close() {
    if (handle == nullptr) return true;
#if defined(_WIN32)
    const bool closed = FreeLibrary(static_cast<HMODULE>(handle)) != 0;
#else
    const bool closed = dlclose(handle) == 0;
#endif
    handle = nullptr;
    return closed;
  }
  // Whether the library is still mapped into the process, whoever loaded it.
  static bool inProcess(const std::string& path) {
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (again != nullptr) dlclose(again);
    return again != nullptr;
#endif
  }

 private:
  std::string path;
  void* handle = nullptr;
};
}  // namespace pmc_release_test

#endif  // PMC_CFG_API_TESTS_RELEASE_PLUGIN_LIBRARY_H_
