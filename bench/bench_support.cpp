#include "bench_support.h"

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "host/reg_set.h"
#include "host/xml_parser.h"
#include "support/scoped_collateral_root.h"
#include "support/source_xml.h"

namespace pmc_bench {
namespace {
// The register sets of examples/pmc_register.xml, and the configurability check.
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

// The body of a source's file in register or script mode. Both ask for the configurability check,
// so that every request and configuration runs it.
std::string getSourceBody(bool script) {
  if (!script) return registerSourceBody;
  return pmc_test::scriptElement("pmc_trace.py", "enable", "disable") +
         pmc_test::settingElement("check_halt_cap", "true");
}
}  // namespace

AllocationMeter::AllocationMeter(benchmark::State& state)
    : state(state), start(getAllocationCount()) {}

AllocationMeter::~AllocationMeter() {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(getAllocationCount() - start),
                                                benchmark::Counter::kAvgIterations);
}

namespace {
// The thread's CPU time in nanoseconds: the clock of the benchmarks' CPU time.
double threadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}
}  // namespace

std::vector<double> timeInTurns(benchmark::State& state, const std::vector<TurnPart>& parts) {
  std::vector<double> spent(parts.size(), 0.0);
  bool forward = true;
  for (auto _ : state) {
    for (std::size_t step = 0; step < parts.size(); ++step) {
      const std::size_t part = forward ? step : parts.size() - 1 - step;
      parts[part].batch();
      const double start = threadCpuNanoseconds();
      parts[part].batch();
      spent[part] += threadCpuNanoseconds() - start;
    }
    forward = !forward;
  }
  const double iterations =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  for (std::size_t part = 0; part < parts.size(); ++part) {
    spent[part] /= iterations * parts[part].calls;
  }
  return spent;
}

std::string getSourceName(int position) { return "pmc" + std::to_string(position); }

namespace {
std::vector<std::string> getSourceNames(int count) {
  std::vector<std::string> names;
  for (int position = 0; position < count; ++position) names.push_back(getSourceName(position));
  return names;
}
}  // namespace

SourceTree::SourceTree(int count, bool script) : count(count), script(script) {
  writeFiles(getSourceNames(count));
  if (script) write("pmc_trace.py", "def enable():\n    pass\n\n\ndef disable():\n    pass\n");
}

SourceTree::SourceTree(const std::vector<std::string>& names)
    : count(static_cast<int>(names.size())), script(false) {
  writeFiles(names);
}

void SourceTree::writeFiles(const std::vector<std::string>& names) {
  root.makeDirectory("bin");
  std::vector<pmc_test::ListedSource> listed;
  // Each source has a file of its own, named by its position, so that names may repeat.
  for (std::size_t position = 0; position < names.size(); ++position) {
    listed.push_back({names[position], "source" + std::to_string(position) + ".xml"});
  }
  // The XML files start with a declaration, as a host's files would.
  files.push_back(
      write("trace_sources.xml", pmc_test::xmlDeclaration + pmc_test::topLevelXml(listed)));
  for (std::size_t position = 0; position < names.size(); ++position) {
    files.push_back(write(
        listed[position].configPath,
        pmc_test::xmlDeclaration + pmc_test::sourceXml(names[position], getSourceBody(script))));
  }
}

std::string SourceTree::getBaseDir() const {
  return (root.path() / "bin").string() +
         static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string SourceTree::getConfigDir() const { return (root.path() / "config").string(); }

std::vector<std::string> SourceTree::getOpenedPaths() const {
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    paths.push_back(getBaseDir() + "../config/" + std::filesystem::path(file).filename().string());
  }
  return paths;
}

std::string SourceTree::write(const std::string& name, const std::string& text) {
  return root.write("config/" + name, text);
}

int floorInitialize(const std::vector<std::string>& files) {
  int read = 0;
  for (const std::string& file : files) {
    qel::XmlParser parser;
    if (!parser.Open(file)) continue;
    const std::vector<qel::RegSet> sets = qel::RegSet::getRegSets(parser.top_node(), nullptr);
    benchmark::DoNotOptimize(sets.data());
    ++read;
  }
  return read;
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
  // A script is found through the collateral manager; every other file in the directory.
  std::optional<pmc_test::ScopedCollateralRoot> collateral;
  if (tree.isScriptMode()) collateral.emplace(tree.getConfigDir());
  return api->initialize() ? std::move(api) : nullptr;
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
