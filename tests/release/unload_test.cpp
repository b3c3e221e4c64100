// Unloading the plug-in after its last object is deleted: no thread of it remains, the library
// leaves the process, and loading it again gives a plug-in that works as the first did.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#if !defined(_WIN32)
#include <filesystem>
#endif

#include "host/zephalon_api.h"
#include "plugin_library.h"
#include "pmc_cfg_api/entry_points.h"

namespace {
const std::string pluginPath = PMC_CFG_API_LIBRARY;

#if !defined(_WIN32)
// The threads of this process, as the kernel lists them.
int threadCount() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}
#endif

// One session through the loaded entry points, as a host runs it, ending with the delete; every
// answer that a host relies on is checked on the way.
void runSession(const pmc_release_test::PluginLibrary& library) {
  namespace api = pmc_cfg_api;
  const auto create = library.find<api::CreateSourceConfigApiFn>("createSourceConfigApi");
  const auto setUp =
      library.find<api::SetupSourceConfigApiDependencyFn>("setupSourceConfigApiDependency");
  const auto setSink = library.find<api::SetSourceConfigApiFuncPtrFn>("setSourceConfigApiFuncPtr");
  const auto init = library.find<api::InitSourceConfigApiFn>("initSourceConfigApi");
  const auto respond =
      library.find<api::GetSourceConfigApiResponseFn>("getSourceConfigApiResponse");
  const auto destroy = library.find<api::DeleteSourceConfigApiFn>("deleteSourceConfigApi");
  ASSERT_TRUE(create && setUp && setSink && init && respond && destroy);

  static int notifications = 0;
  notifications = 0;
  qel::ZephalonApi host;
  host.setTargetAccess(std::make_shared<qel::SimulatedTargetAccess>(true, 1));
  api::TraceSourceConfigApi* object = create({"config", "trace_sources.xml"});
  ASSERT_NE(object, nullptr);
  setUp(object, &host, "qel::ZephalonApi");
  setSink([](std::string) { ++notifications; });
  EXPECT_TRUE(init(object));
  std::string answer;
  respond(object,
          R"({"recipient":"pmc_cfg_api","requestType":"update","requestArguments":)"
          R"("{\"name\":\"pmc\",\"enabled\":1,\"panelEnabled\":1}"})",
          answer);
  EXPECT_EQ(answer, "OK");
  // Through the host framework's interfaces, as a host that loads the plug-in calls it.
  qel::ISequencerApi* sequencer = object;
  qel::ISaveRestore* saveRestore = object;
  const qel::Configuration perf = sequencer->getConfig(2);
  ASSERT_FALSE(perf.configurations().empty());
  EXPECT_GT(perf.configurations().front().getNumCfgTasks(), 0u);  // the register writes
  EXPECT_TRUE(saveRestore->loadApiState(saveRestore->getApiState()));
  EXPECT_EQ(notifications, 2);  // one for each bundled source
  destroy(object);
  setSink(nullptr);
}

TEST(UnloadTest, AfterTheLastDeleteNoThreadRemainsAndTheLibraryLeaves) {
  ASSERT_FALSE(pmc_release_test::PluginLibrary::inProcess(pluginPath));
#if !defined(_WIN32)
  const int threadsBefore = threadCount();
#endif
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first load" : "loaded again");
    pmc_release_test::PluginLibrary library(pluginPath);
    ASSERT_TRUE(library.loaded()) << pluginPath;
    runSession(library);
#if !defined(_WIN32)
    EXPECT_EQ(threadCount(), threadsBefore);
#endif
    EXPECT_TRUE(library.close());
    EXPECT_FALSE(pmc_release_test::PluginLibrary::inProcess(pluginPath));
  }
}
}  // namespace
