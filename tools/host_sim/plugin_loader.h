#ifndef PMC_CFG_API_TOOLS_HOST_SIM_PLUGIN_LOADER_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_PLUGIN_LOADER_H_

#include <string>

#include "pmc_cfg_api/entry_points.h"

namespace pmc_harness {
// The entry points of a loaded plug-in. After a successful `PluginLoader::load` none of the seven
// is null, and `checkSourceConfigApi`, `checkSourceConfigApiTexts` and `getSourceConfigApiVersion`
// are null only for a plug-in without them; they stay valid while that loader keeps the library
// open.
struct EntryPoints {
  pmc_cfg_api::CreateSourceConfigApiFn createSourceConfigApi = nullptr;
  pmc_cfg_api::SetupSourceConfigApiDependencyFn setupSourceConfigApiDependency = nullptr;
  pmc_cfg_api::SetSourceConfigApiFuncPtrFn setSourceConfigApiFuncPtr = nullptr;
  pmc_cfg_api::InitSourceConfigApiFn initSourceConfigApi = nullptr;
  pmc_cfg_api::GetSourceConfigApiNameFn getSourceConfigApiName = nullptr;
  pmc_cfg_api::GetSourceConfigApiResponseFn getSourceConfigApiResponse = nullptr;
  pmc_cfg_api::DeleteSourceConfigApiFn deleteSourceConfigApi = nullptr;
  pmc_cfg_api::CheckSourceConfigApiFn checkSourceConfigApi = nullptr;            // optional
  pmc_cfg_api::CheckSourceConfigApiTextsFn checkSourceConfigApiTexts = nullptr;  // optional
  pmc_cfg_api::GetSourceConfigApiVersionFn getSourceConfigApiVersion = nullptr;  // optional
};

// Loads the plug-in library by path at run time (the harness never links it) and finds its entry
// points by their plain names. The library stays loaded until `close` or destruction, so every
// object the plug-in made must be gone by then.
class PluginLoader {
 public:
  PluginLoader() = default;
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;  // it owns the library handle
  PluginLoader& operator=(const PluginLoader&) = delete;

  // Opens the library at `path` and resolves all seven entry points into `entryPoints`, and the
  // check's and the version's entry points when the library has them. Answers false, with one
  // line of text in `error`, when the library cannot be loaded or lacks one of the seven; nothing
  // stays loaded then and `entryPoints` is left alone. A library loaded before is closed first.
  bool load(const std::string& path, EntryPoints& entryPoints, std::string& error);
  // Unloads the library; harmless when none is loaded.
  void close();

  // Where the plug-in lies beside the harness: in an install, the install's library folder seen
  // from its bin folder (lib, lib64, lib/x86_64-linux-gnu; bin itself on Windows); in the build
  // tree, build/lib.
  static std::string defaultPluginPath();

 private:
  using AnyFunction = void (*)();
  // The exported function of that name, or null.
  AnyFunction findSymbol(const char* name) const;

  void* handle = nullptr;
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_PLUGIN_LOADER_H_
