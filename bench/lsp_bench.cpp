// The language server on big trees: from a didChange of one open source's file to that file's
// diagnostics, at 100, 1,000 and 10,000 sources, and opening 50 documents at 10,000 sources to
// their first diagnostics. The server runs as the editor runs it, on threads of its own behind
// its framed input and output, with the plug-in linked in; what is timed is the wall time a user
// waits, which the checking thread spends, so these benchmarks time the clock, not the CPU of the
// thread that sends.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "pmc_cfg_api/entry_points.h"
#include "report/file_uri.h"
#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session_options.h"
#include "tools/lsp/lsp_server.h"
#include "tools/lsp/transport.h"
#include "util/json_text.h"

namespace pmc_bench {
namespace {
pmc_harness::EntryPoints linkedEntryPoints() {
  pmc_harness::EntryPoints entryPoints;
  entryPoints.createSourceConfigApi = createSourceConfigApi;
  entryPoints.setupSourceConfigApiDependency = setupSourceConfigApiDependency;
  entryPoints.setSourceConfigApiFuncPtr = setSourceConfigApiFuncPtr;
  entryPoints.initSourceConfigApi = initSourceConfigApi;
  entryPoints.getSourceConfigApiName = getSourceConfigApiName;
  entryPoints.getSourceConfigApiResponse = getSourceConfigApiResponse;
  entryPoints.deleteSourceConfigApi = deleteSourceConfigApi;
  entryPoints.checkSourceConfigApi = checkSourceConfigApi;
  entryPoints.checkSourceConfigApiTexts = checkSourceConfigApiTexts;
  entryPoints.getSourceConfigApiVersion = getSourceConfigApiVersion;
  return entryPoints;
}

// A language server over the configuration folder of `tree`, fed through a queue and read
// through a pipe, as an editor drives it: one that watches files (so that the server, told of
// every change on disk, checks again only the sources a change touches). Its end sends shutdown
// and exit.
class ServedTree {
 public:
  explicit ServedTree(const SourceTree& tree)
      : root(pmc_cfg_api::fileUriOfPath(tree.getConfigDir(), false,
                                        pmc_cfg_api::UriColons::encoded)),
        entryPoints(linkedEntryPoints()),
        answers([this](char* into, std::size_t count) -> long long {
          return ::read(pipeEnds[0], into, count);
        }) {
    if (::pipe(pipeEnds) != 0) return;
    output = ::fdopen(pipeEnds[1], "wb");
    server = std::thread([this] {
      pmc_harness::FrameReader input(
          [this](char* into, std::size_t count) -> long long { return nextInput(into, count); });
      pmc_harness::runLanguageServer(options, entryPoints, input, output);
      std::fclose(output);
    });
    send({R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootUri":")" + root +
              R"(","capabilities":{"workspace":{"didChangeWatchedFiles":)"
              R"({"dynamicRegistration":true}}}}})",
          R"({"jsonrpc":"2.0","method":"initialized","params":{}})"});
    ready = waitFor("\"id\":1,") && waitFor("\"id\":" + std::to_string(ask()) + ",");
  }
  ~ServedTree() {
    send({R"({"jsonrpc":"2.0","id":0,"method":"shutdown"})",
          R"({"jsonrpc":"2.0","method":"exit"})"});
    waitFor("\"id\":0,");
    std::string body;
    while (answers.next(body) == pmc_harness::FrameReader::Status::message) {
    }
    if (server.joinable()) server.join();
    ::close(pipeEnds[0]);
  }
  ServedTree(const ServedTree&) = delete;
  ServedTree& operator=(const ServedTree&) = delete;

  bool isReady() const { return ready; }
  std::string uriOf(int position) const {
    return root + "/source" + std::to_string(position) + ".xml";
  }

  // Sends `bodies` together, as one write of the client's.
  void send(const std::vector<std::string>& bodies) {
    std::string bytes;
    for (const std::string& body : bodies) bytes += pmc_harness::frameMessage(body);
    {
      std::lock_guard<std::mutex> lock(mutex);
      inbox.push_back(std::move(bytes));
    }
    arrived.notify_one();
  }
  // Sends a request that waits for the check of the documents as they are; answers its id.
  int ask() {
    const int id = ++lastId;
    send({R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
          R"(,"method":"textDocument/codeAction","params":{"textDocument":{"uri":")" + root +
          R"(/none.xml"},"range":{"start":{"line":0,"character":0},"end":{"line":0,)"
          R"("character":0}},"context":{"diagnostics":[]}}})"});
    return id;
  }
  // Reads the server's messages up to the first that holds `part`; false when the output ends.
  bool waitFor(const std::string& part) {
    std::string body;
    while (answers.next(body) == pmc_harness::FrameReader::Status::message) {
      if (body.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  long long nextInput(char* into, std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait(lock, [this] { return !inbox.empty(); });
    std::string& bytes = inbox.front();
    const std::size_t n = std::min(count, bytes.size());
    bytes.copy(into, n);
    bytes.erase(0, n);
    if (bytes.empty()) inbox.pop_front();
    return static_cast<long long>(n);
  }

  const std::string root;
  const pmc_harness::SessionOptions options;
  const pmc_harness::EntryPoints entryPoints;
  int pipeEnds[2] = {-1, -1};
  std::FILE* output = nullptr;
  pmc_harness::FrameReader answers;
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::string> inbox;
  std::thread server;
  int lastId = 1;
  bool ready = false;
};

std::string didOpen(const std::string& uri, const std::string& text) {
  std::string quoted;
  pmc_cfg_api::appendJsonString(quoted, text);
  return R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
         uri + R"(","languageId":"xml","version":1,"text":)" + quoted + "}}}";
}

std::string didChange(const std::string& uri, const std::string& text) {
  std::string quoted;
  pmc_cfg_api::appendJsonString(quoted, text);
  return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
         uri + R"(","version":2},"contentChanges":[{"text":)" + quoted + "}]}}";
}

std::string didClose(const std::string& uri) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" +
         uri + R"("}}})";
}

// The text of the source file at `position` of `tree`, and the same with one problem: the
// source misnamed, so that each change between the two changes the diagnostics.
struct EditedSource {
  EditedSource(const SourceTree& tree, int position) {
    const std::string file = tree.getFiles().at(static_cast<std::size_t>(position) + 1);
    std::FILE* in = std::fopen(file.c_str(), "rb");
    char chunk[4096];
    for (std::size_t got; in != nullptr && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
      clean.append(chunk, got);
    if (in != nullptr) std::fclose(in);
    wrong = clean;
    const std::size_t name = wrong.find("name=\"", wrong.find("<trace_source"));
    if (name != std::string::npos) wrong.insert(name + 6, "x");
  }
  std::string clean;
  std::string wrong;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One didChange of the open source 0 and its diagnostics, on `served`; `flip` picks the text.
bool changeAndWait(ServedTree& served, const EditedSource& source, bool flip) {
  served.send({didChange(served.uriOf(0), flip ? source.wrong : source.clean)});
  return served.waitFor("\"uri\":\"" + served.uriOf(0) + "\"");
}

// A server over the tree of `count` sources with its source 0 open, or null when it does not
// start or the document gets no diagnostics.
std::unique_ptr<ServedTree> serveWithOneOpen(int count, const EditedSource& source) {
  auto served = std::make_unique<ServedTree>(getSourceTree(count));
  if (!served->isReady()) return nullptr;
  served->send({didOpen(served->uriOf(0), source.clean)});
  if (!served->waitFor("\"uri\":\"" + served->uriOf(0) + "\"")) return nullptr;
  return served;
}

// From a didChange to its diagnostics at 100, 1,000 and 10,000 sources, in turns, wall time.
// The collateral root that a session sets is the process's, so one server runs at a time: each
// iteration starts one at each count in an order that turns round, untimed, and times
// `changesPerTurn` changes on it. Counters, in milliseconds: "changeN" at N sources; "ratio",
// at 10,000 over at 100.
void benchDidChangeInTurns(benchmark::State& state) {
  constexpr int counts[] = {100, 1000, 10000};
  constexpr std::size_t countCount = sizeof(counts) / sizeof(counts[0]);
  constexpr int changesPerTurn = 10;
  std::vector<std::unique_ptr<EditedSource>> sources;
  for (const int count : counts)
    sources.push_back(std::make_unique<EditedSource>(getSourceTree(count), 0));
  std::vector<double> spent(countCount, 0.0);
  bool forward = true;
  for (auto _ : state) {
    for (std::size_t step = 0; step < countCount; ++step) {
      const std::size_t at = forward ? step : countCount - 1 - step;
      state.PauseTiming();
      std::unique_ptr<ServedTree> served = serveWithOneOpen(counts[at], *sources[at]);
      state.ResumeTiming();
      if (served == nullptr) {
        state.SkipWithError("the server does not start, or the open document has no diagnostics");
        return;
      }
      for (int change = 0; change < changesPerTurn; ++change) {
        const auto start = std::chrono::steady_clock::now();
        if (!changeAndWait(*served, *sources[at], change % 2 == 0)) {
          state.SkipWithError("a change gets no diagnostics");
          return;
        }
        spent[at] += secondsSince(start);
      }
      state.PauseTiming();
      served.reset();
      state.ResumeTiming();
    }
    forward = !forward;
  }
  const double changes =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) *
      changesPerTurn;
  for (std::size_t i = 0; i < countCount; ++i) {
    state.counters["change" + std::to_string(counts[i])] = spent[i] / changes * 1e3;
  }
  state.counters["ratio"] = spent[countCount - 1] / spent[0];
}

// Opening 50 documents at 10,000 sources to their first diagnostics, in turns with one check of
// the whole tree (a file changed on disk, to the answer of a request that waits for its check)
// and one didChange of an open source's file to its diagnostics (which checks that source
// again), wall time; the documents are closed again, untimed, between turns. Counters, in
// milliseconds: "open50", "whole" and "change"; "ratio", opening over the whole check.
void benchOpenFiftyInTurns(benchmark::State& state) {
  constexpr int count = 10000;
  constexpr int opened = 50;
  const SourceTree& tree = getSourceTree(count);
  ServedTree served(tree);
  std::vector<std::unique_ptr<EditedSource>> sources;
  for (int i = 0; i <= opened; ++i) sources.push_back(std::make_unique<EditedSource>(tree, i));
  if (!served.isReady()) {
    state.SkipWithError("the server does not start");
    return;
  }
  // Source 0 stays open for the changes; sources 1 to 50 are opened and closed.
  served.send({didOpen(served.uriOf(0), sources[0]->clean)});
  served.waitFor("\"uri\":\"" + served.uriOf(0) + "\"");
  const std::string changedOnDisk =
      R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[)"
      R"({"uri":")" +
      served.uriOf(opened + 1) + R"(","type":2}]}})";
  double openSpent = 0.0;
  double wholeSpent = 0.0;
  double changeSpent = 0.0;
  bool flip = true;
  for (auto _ : state) {
    std::vector<std::string> opens;
    for (int i = 1; i <= opened; ++i) opens.push_back(didOpen(served.uriOf(i), sources[i]->clean));
    auto start = std::chrono::steady_clock::now();
    served.send(opens);
    if (!served.waitFor("textDocument/publishDiagnostics")) {
      state.SkipWithError("the opened documents get no diagnostics");
      return;
    }
    openSpent += secondsSince(start);
    std::vector<std::string> closes;
    for (int i = 1; i <= opened; ++i) closes.push_back(didClose(served.uriOf(i)));
    served.send(closes);
    served.waitFor("\"id\":" + std::to_string(served.ask()) + ",");

    start = std::chrono::steady_clock::now();
    served.send({changedOnDisk});
    if (!served.waitFor("\"id\":" + std::to_string(served.ask()) + ",")) {
      state.SkipWithError("a request after a file changed on disk gets no answer");
      return;
    }
    wholeSpent += secondsSince(start);

    start = std::chrono::steady_clock::now();
    if (!changeAndWait(served, *sources[0], flip)) {
      state.SkipWithError("a change gets no diagnostics");
      return;
    }
    changeSpent += secondsSince(start);
    flip = !flip;
  }
  const double iterations =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["open50"] = openSpent / iterations * 1e3;
  state.counters["whole"] = wholeSpent / iterations * 1e3;
  state.counters["change"] = changeSpent / iterations * 1e3;
  state.counters["ratio"] = openSpent / wholeSpent;
}
}  // namespace

BENCHMARK(benchDidChangeInTurns)
    ->Name("inTurns/lsp/didChange")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4);
BENCHMARK(benchOpenFiftyInTurns)
    ->Name("inTurns/lsp/didOpen50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
}  // namespace pmc_bench
