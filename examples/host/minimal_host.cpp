// A complete host in miniature: it loads the plug-in at run time, finds the entry points by their
// plain names, drives one session and unloads the plug-in.
//   minimal_host PLUGIN [FOLDER]   FOLDER: where trace_sources.xml, the sources' files and their
//                                  scripts lie (default: the current folder)
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "host/collateral_manager.h"   // the host framework: its support-file lookup
#include "host/zephalon_api.h"         // the host framework: the host's API object and target
#include "pmc_cfg_api/entry_points.h"  // the entry points' types; the library is not linked
#include "pmc_cfg_api/version.h"
#if defined(_WIN32)
#include <windows.h>
void* openLibrary(const char* path) { return LoadLibraryA(path); }
void* findSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
#include <dlfcn.h>
void* openLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(void* library, const char* name) { return dlsym(library, name); }
void closeLibrary(void* library) { dlclose(library); }
#endif

constexpr const char* enablePmc =
    R"({"recipient":"pmc_cfg_api","requestType":"update","requestArguments":)"
    R"("{\"name\":\"pmc\",\"enabled\":1,\"panelEnabled\":1}"})";

// Called on the thread of the call that restores; the text is the sink's own copy.
void notify(std::string event) { std::printf("notification %s\n", event.c_str()); }

int main(int argc, char** argv) {
  void* library = argc > 1 ? openLibrary(argv[1]) : nullptr;
  if (library == nullptr) return 2;
  namespace api = pmc_cfg_api;
  const auto find = [library](const char* name, auto& function) {
    function =
        reinterpret_cast<std::remove_reference_t<decltype(function)>>(findSymbol(library, name));
    return function != nullptr;
  };
  api::CreateSourceConfigApiFn create;
  api::SetupSourceConfigApiDependencyFn setUp;
  api::SetSourceConfigApiFuncPtrFn setSink;
  api::InitSourceConfigApiFn init;
  api::GetSourceConfigApiResponseFn respond;
  api::DeleteSourceConfigApiFn destroy;
  api::GetSourceConfigApiVersionFn version;  // optional: older plug-ins lack it
  int major = PMC_CFG_API_VERSION_MAJOR;
  if (find("getSourceConfigApiVersion", version)) version(&major, nullptr, nullptr);
  if (!find("createSourceConfigApi", create) || !find("setupSourceConfigApiDependency", setUp) ||
      !find("setSourceConfigApiFuncPtr", setSink) || !find("initSourceConfigApi", init) ||
      !find("getSourceConfigApiResponse", respond) || !find("deleteSourceConfigApi", destroy) ||
      major != PMC_CFG_API_VERSION_MAJOR) {  // another binary interface than this host's
    closeLibrary(library);
    return 2;
  }
  // The host's collateral manager finds the plug-in's files by name below FOLDER: created with an
  // empty configuration directory, the plug-in looks up the top-level file, each source's file
  // and each script through it.
  namespace shared = QEL::SHARED;
  shared::CentralCollateralManager::setInstance(std::make_shared<shared::CollateralManager>(
      argc > 2 ? argv[2] : ".", false, shared::CollateralBaseLocation{}));  // stand-in only
  bool ok = false;
  {
    qel::ZephalonApi host;  // outlives the plug-in's object, which borrows it
    host.setTargetAccess(std::make_shared<qel::SimulatedTargetAccess>(true, 1));  // stand-in only
    api::TraceSourceConfigApi* object = create({"", "trace_sources.xml"});
    if (object != nullptr) {  // null only when memory ran out
      setUp(object, &host, "qel::ZephalonApi");
      setSink(&notify);
      const bool initialised = init(object);
      if (!initialised) {  // the plug-in says which file it missed with its debug lines on
        std::fprintf(stderr,
                     "not initialised: run with TRACE_SRC_CFG_API_DEBUG_PMC=1 "
                     "TRACE_SRC_DEBUG_PMC=1 to see the files it looked for\n");
      }
      std::string answer;  // ours; the plug-in assigns to it
      respond(object, enablePmc, answer);
      // Through the host framework's interfaces, whose types this host links; the plug-in's
      // own class is only ever held. The configuration of every source, nested in one: copies,
      // valid after the delete.
      qel::ISequencerApi* sequencer = object;
      qel::ISaveRestore* saveRestore = object;
      const qel::Configuration perf = sequencer->getConfig(2);
      unsigned long long tasks = 0;
      for (const qel::Configuration& part : perf.configurations()) tasks += part.getNumCfgTasks();
      const std::string state = saveRestore->getApiState();
      ok = initialised && answer == "OK" && tasks > 0 && saveRestore->loadApiState(state);
      std::printf("update %s, %llu tasks, state %s\n", answer.c_str(), tasks, state.c_str());
      destroy(object);
    }
    setSink(nullptr);
  }
  shared::CentralCollateralManager::setInstance(nullptr);
  closeLibrary(library);  // no object and no thread of the plug-in remains
  return ok ? 0 : 1;
}
