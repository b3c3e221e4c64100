#include "bench_support.h"

#include <fstream>
#include <map>
#include <random>
#include <system_error>
#include <utility>

#include "host/cfg_task.h"
#include "host/collateral_manager.h"

namespace pmc_bench {
namespace {
// Accepts every task and reports nothing: the script tasks are only built, never run.
class SilentConverter : public qel::CfgConverter {
 public:
  bool convert(qel::CfgTask&, std::string* message) override {
    if (message != nullptr) message->clear();
    return true;
  }
};

// The bodies of a source's file: register mode, as in examples/pmc_register.xml, and script mode.
// Both ask for the configurability check, so that every request and configuration runs it.
constexpr const char* registerSourceBody = R"(  <register_set name="PMC_MMIO" valid="1">
    <register name="PMC_CFG" offset="0x18" value="0x0" rmw_mask="0xFFFFFFFF" command="write">
      <field name="EN_DBG_MSG" lsb="20" width="1"/>
    </register>
  </register_set>
  <register_set name="PMC_STRAPS" valid="1">
    <register name="PMC_SOFT_STRAP" offset="0x40" value="0x0" rmw_mask="0x00000002">
      <field name="STH_DBG_MSG_EN" lsb="1" width="1"/>
    </register>
  </register_set>
  <config name="check_halt_cap" value="true"/>
)";
constexpr const char* scriptSourceBody =
    R"(  <script name="pmc_trace.py" enable_func="enable" disable_func="disable"/>
  <config name="check_halt_cap" value="true"/>
)";

std::string sourceXml(const std::string& name, const char* body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<trace_source name=\"" + name + "\">\n" +
         body + "</trace_source>\n";
}
}  // namespace

AllocationMeter::AllocationMeter(benchmark::State& state)
    : state(state), start(getAllocationCount()) {}

AllocationMeter::~AllocationMeter() {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(getAllocationCount() - start),
                                                benchmark::Counter::kAvgIterations);
}

BenchHost::BenchHost() : targetAccess(std::make_shared<qel::SimulatedTargetAccess>(true, 1)) {
  targetConfig.addConverter("PythonConverter", std::make_unique<SilentConverter>());
  api.targetConfig = &targetConfig;
  api.setTargetAccess(targetAccess);
}

std::string getSourceName(int position) { return "pmc" + std::to_string(position); }

SourceTree::SourceTree(int count, bool script) : count(count), script(script) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  root = std::filesystem::temp_directory_path() / ("pmc_bench_" + std::to_string(random()));
  std::error_code error;
  std::filesystem::create_directories(root / "bin", error);
  std::filesystem::create_directories(root / "config", error);

  std::string topLevel = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<trace_sources>\n";
  for (int position = 0; position < count; ++position) {
    const std::string name = getSourceName(position);
    topLevel += "  <trace_source instanceName=\"" + name + "\" configPath=\"" + name +
                ".xml\" type=\"pmc\"/>\n";
  }
  topLevel += "</trace_sources>\n";
  files.push_back(write("trace_sources.xml", topLevel));
  for (int position = 0; position < count; ++position) {
    const std::string name = getSourceName(position);
    files.push_back(
        write(name + ".xml", sourceXml(name, script ? scriptSourceBody : registerSourceBody)));
  }
  if (script) write("pmc_trace.py", "def enable():\n    pass\n\n\ndef disable():\n    pass\n");
}

SourceTree::~SourceTree() {
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

std::string SourceTree::getBaseDir() const {
  return (root / "bin").string() + static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string SourceTree::getConfigDir() const { return (root / "config").string(); }

std::string SourceTree::write(const std::string& name, const std::string& text) {
  const std::filesystem::path path = root / "config" / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

const SourceTree& getSourceTree(int count) {
  static std::map<int, std::unique_ptr<SourceTree>> trees;
  std::unique_ptr<SourceTree>& tree = trees[count];
  if (!tree) tree = std::make_unique<SourceTree>(count, false);
  return *tree;
}

std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi> makeApi(const SourceTree& tree, BenchHost& host,
                                                           bool initialise) {
  auto api = std::make_unique<pmc_cfg_api::TraceSourceConfigApi>(tree.getBaseDir(), "config",
                                                                 "trace_sources.xml");
  api->setZephalonApi(&host.api);
  if (!initialise) return api;
  using QEL::SHARED::CentralCollateralManager;
  // A script is found through the collateral manager; every other file in the directory.
  if (tree.isScriptMode()) {
    CentralCollateralManager::setInstance(std::make_shared<QEL::SHARED::CollateralManager>(
        tree.getConfigDir(), false, QEL::SHARED::CollateralBaseLocation{}));
  }
  const bool initialised = api->initialize();
  CentralCollateralManager::setInstance(nullptr);
  return initialised ? std::move(api) : nullptr;
}

std::string makeSavedState(int count) {
  std::string state = "{\"sources\":[";
  for (int position = 0; position < count; ++position) {
    if (position != 0) state += ',';
    state += "{\"name\":\"" + getSourceName(position) + "\",\"enabled\":1,\"panelEnabled\":1}";
  }
  return state + "]}";
}
}  // namespace pmc_bench
