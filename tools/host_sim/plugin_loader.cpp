#include "tools/host_sim/plugin_loader.h"

#include <filesystem>
#include <system_error>
#include <type_traits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "util/executable_directory.h"
#include "util/host_path.h"

// The file name of the plug-in as the build names it; the build passes the real one.
#ifndef PMC_HOST_PLUGIN_FILE_NAME
#if defined(_WIN32)
#define PMC_HOST_PLUGIN_FILE_NAME "pmc_cfg_api.dll"
#else
#define PMC_HOST_PLUGIN_FILE_NAME "libpmc_cfg_api.so"
#endif
#endif

namespace pmc_harness {
PluginLoader::~PluginLoader() { close(); }

bool PluginLoader::load(const std::string& path, EntryPoints& entryPoints, std::string& error) {
  close();
#if defined(_WIN32)
  handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    error = "cannot load plug-in '" + path + "' (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
#else
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load plug-in '" + path + "': " + (reason != nullptr ? reason : "unknown error");
    return false;
  }
#endif

  EntryPoints found;
  bool complete = true;
  // Entry point types differ, so each is found as a plain function and cast to its own type.
  auto resolve = [&](const char* name, auto& function) {
    if (!complete) return;
    const AnyFunction symbol = findSymbol(name);
    if (symbol == nullptr) {
      error = "plug-in '" + path + "' has no entry point '" + name + "'";
      complete = false;
      return;
    }
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
  };
  resolve("createSourceConfigApi", found.createSourceConfigApi);
  resolve("setupSourceConfigApiDependency", found.setupSourceConfigApiDependency);
  resolve("setSourceConfigApiFuncPtr", found.setSourceConfigApiFuncPtr);
  resolve("initSourceConfigApi", found.initSourceConfigApi);
  resolve("getSourceConfigApiName", found.getSourceConfigApiName);
  resolve("getSourceConfigApiResponse", found.getSourceConfigApiResponse);
  resolve("deleteSourceConfigApi", found.deleteSourceConfigApi);
  if (!complete) {
    close();
    return false;
  }
  // A plug-in without the check still serves the host; only the check command cannot run.
  found.checkSourceConfigApi =
      reinterpret_cast<pmc_cfg_api::CheckSourceConfigApiFn>(findSymbol("checkSourceConfigApi"));
  found.checkSourceConfigApiTexts = reinterpret_cast<pmc_cfg_api::CheckSourceConfigApiTextsFn>(
      findSymbol("checkSourceConfigApiTexts"));
  // Likewise a plug-in older than the version's entry point: --version says it cannot tell.
  found.getSourceConfigApiVersion = reinterpret_cast<pmc_cfg_api::GetSourceConfigApiVersionFn>(
      findSymbol("getSourceConfigApiVersion"));
  entryPoints = found;
  return true;
}

void PluginLoader::close() {
  if (handle == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
  handle = nullptr;
}

PluginLoader::AnyFunction PluginLoader::findSymbol(const char* name) const {
#if defined(_WIN32)
  return reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return reinterpret_cast<AnyFunction>(dlsym(handle, name));
#endif
}

// The plug-in's folder, from the harness's own: in an install, the path from its bin folder to
// the plug-in's (the install's library folder: lib, lib64, lib/x86_64-linux-gnu; bin itself on
// Windows); in the build tree, from bin to lib. The build passes both. The installed one is
// taken unless only the build tree's holds the plug-in.
#ifndef PMC_HOST_BUILT_PLUGIN_DIR
#if defined(_WIN32)
#define PMC_HOST_BUILT_PLUGIN_DIR ""
#else
#define PMC_HOST_BUILT_PLUGIN_DIR "../lib/"
#endif
#endif
#ifndef PMC_HOST_INSTALLED_PLUGIN_DIR
#define PMC_HOST_INSTALLED_PLUGIN_DIR PMC_HOST_BUILT_PLUGIN_DIR
#endif
std::string PluginLoader::defaultPluginPath() {
  const std::string directory = pmc_cfg_api::getExecutableDirectory();
  const std::string installed =
      directory + PMC_HOST_INSTALLED_PLUGIN_DIR + PMC_HOST_PLUGIN_FILE_NAME;
  const std::string built = directory + PMC_HOST_BUILT_PLUGIN_DIR + PMC_HOST_PLUGIN_FILE_NAME;
  std::error_code error;
  if (installed == built || std::filesystem::exists(pmc_cfg_api::pathOfNarrow(installed), error))
    return installed;
  return std::filesystem::exists(pmc_cfg_api::pathOfNarrow(built), error) ? built : installed;
}
}  // namespace pmc_harness
