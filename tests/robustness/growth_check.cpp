// pmc-growth-check [CYCLES]: runs CYCLES (default 10000) host sessions in one process, each
// creating an API object over the bundled examples, initialising it, answering every request
// type, building and applying the configurations, saving and restoring the state, and deleting
// the object. It fails (exit 1) when a session goes wrong, or when the resident memory grew by
// more than a small bound between the tenth part of the cycles and the last one; with fewer
// than 1000 cycles memory is not compared (that run is meant for valgrind).
//
// It runs from <build>/bin, as the host would: the examples are read from <build>/config in
// directory mode, and the script from <build>/targets/test.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/target_config.h"
#include "host/zephalon_api.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/host_fixture.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/notifications.h"
#include "support/scoped_env.h"

namespace {
// How much the resident memory may grow over the measured cycles: allocator slack, not a leak
// (a leak of 32 bytes per cycle would pass it only below 8,000 cycles).
constexpr long growthBoundKb = 256;

// The resident set size in kB, or -1 where /proc/self/status does not tell it.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

using pmc_test::request;

void applyAll(qel::TargetConfig& service, const qel::Configuration& configuration) {
  std::string message;
  for (qel::CfgTask* task : configuration.cfg_tasks()) service.configure(task, &message);
  for (const qel::Configuration& nested : configuration.configurations()) {
    applyAll(service, nested);
  }
}

// One host session; false, with a line on stderr, when an answer is not the expected one.
bool runCycle(qel::ZephalonApi& host, qel::TargetConfig& service) {
  pmc_cfg_api::TraceSourceConfigApi* api = createSourceConfigApi({"config", "trace_sources.xml"});
  setupSourceConfigApiDependency(api, &host, "qel::ZephalonApi");
  setSourceConfigApiFuncPtr(&pmc_test::ignoreNotification);
  bool ok = initSourceConfigApi(api);
  std::string name;
  getSourceConfigApiName(api, name);
  ok = ok && name == "pmc_cfg_api";

  struct Exchange {
    std::string request;
    std::string answer;  // empty: any answer
  };
  const std::vector<Exchange> exchanges = {
      {request("update", R"({"name":"pmc","enabled":1,"panelEnabled":1})"), "OK"},
      {request("update", R"({"name":"pmc_script","enabled":"1","panelEnabled":1})"), "OK"},
      {request("get-data", R"({"name":"pmc"})"), R"({"name":"pmc","enabled":1,"panelEnabled":1})"},
      {request("check-configurability", R"({"name":"pmc_script"})"), "OK"},
      {request("get-programmed-data", R"({"name":"pmc"})"), "UNSUPPORTED"},
      {request("dbg-print", "{}"), "OK"},
      {request("get-data", R"({"name":"absent"})"), ""},
      {"{not json", ""},
  };
  for (const Exchange& exchange : exchanges) {
    std::string answer;
    getSourceConfigApiResponse(api, exchange.request, answer);
    if (!exchange.answer.empty() && answer != exchange.answer) {
      std::fprintf(stderr, "pmc-growth-check: %s answered %s\n", exchange.request.c_str(),
                   answer.c_str());
      ok = false;
    }
  }
  for (int kind = 1; kind <= 2; ++kind) applyAll(service, api->getConfig(kind));
  ok = ok && api->loadApiState(api->getApiState());
  deleteSourceConfigApi(api);
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  const long cycles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  if (cycles <= 0) {
    std::fprintf(stderr, "usage: pmc-growth-check [CYCLES]\n");
    return 2;
  }
  // Script tasks are taken as applied, so that a cycle does not start a Python interpreter.
  pmc_test::HostFixture host{pmc_test::ScriptRunner::idle};
  // Both log switches on, every line dropped: composing the lines is part of each cycle.
  const pmc_test::ScopedLogSwitches switches(true, true);
  const pmc_test::ScopedLogSink dropped;

  const long warmCycles = cycles / 10;
  long warmKb = -1;
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    if (!runCycle(host.api, host.targetConfig)) {
      std::fprintf(stderr, "pmc-growth-check: cycle %ld failed\n", cycle);
      return 1;
    }
    if (cycle == warmCycles) warmKb = residentKb();
  }
  const long endKb = residentKb();
  if (cycles < 1000 || warmKb < 0 || endKb < 0) {
    std::printf("pmc-growth-check: %ld cycles, memory not compared\n", cycles);
    return 0;
  }
  const long growthKb = endKb - warmKb;
  std::printf(
      "pmc-growth-check: %ld cycles, resident %ld kB after %ld, %ld kB after %ld "
      "(growth %ld kB, bound %ld kB)\n",
      cycles, warmKb, warmCycles, endKb, cycles, growthKb, growthBoundKb);
  return growthKb <= growthBoundKb ? 0 : 1;
}
