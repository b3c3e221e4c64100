// The plug-in DLL as the host sees it: loaded by path, its entry points found by their plain
// names, and standard strings crossing between the DLL and its caller.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pmc_cfg_api/entry_points.h"
#include "support/host_fixture.h"
#include "support/scoped_env.h"

namespace {
// Loads the plug-in DLL of this build and frees it again.
class PluginDll {
 public:
  PluginDll()
      : module(LoadLibraryA(
            std::filesystem::absolute(PMC_CFG_API_DLL).make_preferred().string().c_str())) {}
  ~PluginDll() {
    if (module != nullptr) FreeLibrary(module);
  }
  PluginDll(const PluginDll&) = delete;
  PluginDll& operator=(const PluginDll&) = delete;

  template <typename Function>
  Function find(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  HMODULE module;
};

TEST(PluginExportsTest, EveryEntryPointAndTheSwitchAreFoundByTheirPlainNames) {
  const PluginDll plugin;
  ASSERT_NE(plugin.module, nullptr) << "LoadLibrary failed with error " << GetLastError();
  const char* const names[] = {"createSourceConfigApi",     "setupSourceConfigApiDependency",
                               "setSourceConfigApiFuncPtr", "initSourceConfigApi",
                               "getSourceConfigApiName",    "getSourceConfigApiResponse",
                               "deleteSourceConfigApi",     "dbgSrcCfg"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(GetProcAddress(plugin.module, name), nullptr);
  }
}

TEST(PluginExportsTest, HostSessionThroughTheLoadedDll) {
  // Strings and vectors made on one side are freed on the other, which works only while the DLL
  // and its host share one C++ runtime.
  const PluginDll plugin;
  ASSERT_NE(plugin.module, nullptr) << "LoadLibrary failed with error " << GetLastError();
  const auto create = plugin.find<pmc_cfg_api::CreateSourceConfigApiFn>("createSourceConfigApi");
  const auto setup =
      plugin.find<pmc_cfg_api::SetupSourceConfigApiDependencyFn>("setupSourceConfigApiDependency");
  const auto init = plugin.find<pmc_cfg_api::InitSourceConfigApiFn>("initSourceConfigApi");
  const auto getName = plugin.find<pmc_cfg_api::GetSourceConfigApiNameFn>("getSourceConfigApiName");
  const auto respond =
      plugin.find<pmc_cfg_api::GetSourceConfigApiResponseFn>("getSourceConfigApiResponse");
  const auto destroy = plugin.find<pmc_cfg_api::DeleteSourceConfigApiFn>("deleteSourceConfigApi");
  ASSERT_TRUE(create && setup && init && getName && respond && destroy);

  const pmc_test::ScopedLogSwitches quiet(false, false);
  pmc_test::HostFixture host(pmc_test::ScriptRunner::python);
  pmc_cfg_api::TraceSourceConfigApi* api = create({"config", "trace_sources.xml"});
  ASSERT_NE(api, nullptr);
  setup(api, &host.api, "class qel::ZephalonApi");
  EXPECT_TRUE(init(api));
  std::string name = "previous text, long enough to live on the heap of the caller";
  getName(api, name);
  EXPECT_EQ(name, "pmc_cfg_api");
  std::string answer;
  EXPECT_EQ(respond(api,
                    R"({"recipient":"pmc_cfg_api","requestType":"get-data",)"
                    R"("requestArguments":"{\"name\":\"pmc\"}"})",
                    answer),
            0);
  EXPECT_EQ(answer, R"({"name":"pmc","enabled":0,"panelEnabled":0})");
  destroy(api);
}
}  // namespace
