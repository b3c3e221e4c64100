// Every call of a host session, with memory made to run out at each of its allocations in turn:
// every case is answered (the call's usual answer or its failure answer), none crashes, none
// throws, and the object is usable afterwards. Each case runs in a child process of its own.
//
// The process's malloc, calloc and realloc are replaced here (the plug-in, the stand-in, the C++
// runtime's operator new and pugixml all take their memory through them), so this runs only in a
// plain Linux build: the sanitizers and valgrind bring allocators of their own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/configuration.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/host_fixture.h"
#include "support/json_texts.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
}

namespace {
// How allocations fail: not at all; only the one numbered `failAt` (counted from 0 since the
// plan was armed); or that one and every later one.
enum class Failing { never, once, fromThenOn };

std::atomic<Failing> failing{Failing::never};
std::atomic<long> allocations{0};  // since the plan was armed
std::atomic<long> failAt{0};

bool allocationFails() {
  const Failing plan = failing.load(std::memory_order_relaxed);
  if (plan == Failing::never) return false;
  const long number = allocations.fetch_add(1, std::memory_order_relaxed);
  return plan == Failing::once ? number == failAt : number >= failAt;
}

void arm(Failing plan, long at) {
  allocations = 0;
  failAt = at;
  failing = plan;
}

void disarm() { failing = Failing::never; }
}  // namespace

extern "C" {
void* malloc(std::size_t size) { return allocationFails() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) {
  return allocationFails() ? nullptr : __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
  return size != 0 && allocationFails() ? nullptr : __libc_realloc(memory, size);
}
}

namespace {
using pmc_cfg_api::TraceSourceConfigApi;
using pmc_test::request;

const std::string getData = request("get-data", R"({"name":"pmc"})");
const std::string savedState = R"({"sources":[{"name":"pmc","enabled":1,"panelEnabled":1},)"
                               R"({"name":"pmc_script","enabled":0,"panelEnabled":1}]})";

// One call of the session on an initialised object. `run` makes the call and answers it as a
// text; `failed` lists the answers the call gives when it fails. A call that deletes the object,
// or makes a new one in its place, sets `api` to what is left.
struct SweptCall {
  const char* name;
  std::function<std::string(TraceSourceConfigApi*& api)> run;
  std::vector<std::string> failed;
};

std::string configurationShape(const qel::Configuration& configuration) {
  std::string shape = configuration.label() + "(" + std::to_string(configuration.getNumCfgTasks());
  for (const qel::Configuration& nested : configuration.configurations()) {
    shape += " " + configurationShape(nested);
  }
  return shape + ")";
}

std::string responseTo(TraceSourceConfigApi* api, const std::string& text) {
  std::string answer = "(untouched)";
  getSourceConfigApiResponse(api, text, answer);
  disarm();
  return answer;
}

// The texts the calls are given, made before memory starts to fail: what the host allocates is
// not under test.
const std::string updateRequest = request("update", R"({"name":"pmc","enabled":1})");
const std::string checkRequest = request("check-configurability", R"({"name":"pmc"})");
const std::string printRequest = request("dbg-print", "{}");
const std::string badRequest = "{not json";
// Longer than what a request's text is copied into without the heap.
const std::string longRequest =
    request("get-data", R"({"name":"pmc","padding":")" + std::string(600, 'x') + "\"}");
std::vector<std::string> createArguments;

// Each call ends the failing of allocations as soon as the plug-in has answered, so that forming
// the answer's text is not under test either.
const std::vector<SweptCall>& sweptCalls() {
  static const std::vector<SweptCall> calls = {
      {"create",
       [](TraceSourceConfigApi*& api) {
         TraceSourceConfigApi* made = createSourceConfigApi(std::move(createArguments));
         disarm();
         if (made == nullptr) return std::string("null");
         deleteSourceConfigApi(api);
         api = made;
         return std::string("object");
       },
       {"null"}},
      {"init",
       [](TraceSourceConfigApi*& api) {
         const bool initialized = initSourceConfigApi(api);
         disarm();
         return std::string(initialized ? "true" : "false");
       },
       {"false"}},
      {"name",
       [](TraceSourceConfigApi*& api) {
         std::string name = "(untouched)";
         getSourceConfigApiName(api, name);
         disarm();
         return name;
       },
       {"(untouched)"}},
      {"get-data",
       [](TraceSourceConfigApi*& api) { return responseTo(api, getData); },
       {"ERROR: call failed ", ""}},
      {"update",
       [](TraceSourceConfigApi*& api) { return responseTo(api, updateRequest); },
       {"ERROR: call failed ", ""}},
      {"check-configurability",
       [](TraceSourceConfigApi*& api) { return responseTo(api, checkRequest); },
       {"ERROR: call failed ", ""}},
      {"dbg-print",
       [](TraceSourceConfigApi*& api) { return responseTo(api, printRequest); },
       {"ERROR: call failed ", ""}},
      {"bad request",
       [](TraceSourceConfigApi*& api) { return responseTo(api, badRequest); },
       {"ERROR: call failed ", ""}},
      {"long request",
       [](TraceSourceConfigApi*& api) { return responseTo(api, longRequest); },
       {"ERROR: call failed ", ""}},
      {"configuration",
       [](TraceSourceConfigApi*& api) {
         const qel::Configuration configuration = api->getConfig(2);
         disarm();
         return configurationShape(configuration);
       },
       {"All IP configuration(0)", "(0)"}},
      {"save",
       [](TraceSourceConfigApi*& api) {
         std::string state = api->getApiState();
         disarm();
         return state;
       },
       {""}},
      {"restore",
       [](TraceSourceConfigApi*& api) {
         const bool restored = api->loadApiState(savedState);
         disarm();
         return std::string(restored ? "true" : "false");
       },
       {"false"}},
      {"check",
       [](TraceSourceConfigApi*& api) {
         std::string report = "(untouched)";
         const bool clean = checkSourceConfigApi(api, report);
         disarm();
         return std::string(clean ? "true " : "false ") +
                (report == "(untouched)" ? "untouched" : "report");
       },
       // A check cut short may also have reported a problem that memory caused.
       {"false untouched", "false report"}},
      {"delete",
       [](TraceSourceConfigApi*& api) {
         deleteSourceConfigApi(api);
         disarm();
         api = nullptr;
         return std::string("deleted");
       },
       {}},
  };
  return calls;
}

class AllocationFailureTest : public ::testing::Test {
 protected:
  // Script tasks are taken as applied: no Python interpreter starts. Both log switches are on
  // and every line is dropped, so that composing the lines is part of each call.
  AllocationFailureTest() : host(pmc_test::ScriptRunner::idle), switches(true, true) {}

  TraceSourceConfigApi* makeSession() {
    createArguments = {"config", "trace_sources.xml"};
    TraceSourceConfigApi* api = createSourceConfigApi({"config", "trace_sources.xml"});
    setupSourceConfigApiDependency(api, &host.api, "qel::ZephalonApi");
    setSourceConfigApiFuncPtr([](std::string) {});
    EXPECT_TRUE(initSourceConfigApi(api));
    return api;
  }

  // What the object no longer does of its work (initialise, answer, save and restore), or "".
  std::string unusable(TraceSourceConfigApi* api) {
    if (api == nullptr) return "";
    setupSourceConfigApiDependency(api, &host.api, "qel::ZephalonApi");
    if (!initSourceConfigApi(api)) return "initialisation fails";
    const std::string answer = responseTo(api, getData);
    if (answer != R"({"name":"pmc","enabled":0,"panelEnabled":0})") return "get-data: " + answer;
    if (!api->loadApiState(savedState)) return "restore fails";
    const std::string state = api->getApiState();
    return state == savedState ? "" : "save: " + state;
  }

  // Runs `call` in a child process with allocations failing as `plan` and `at` say, and answers
  // how the child ended: "ok", "wrong answer: ...", "unusable", or the signal or status.
  std::string runCase(const SweptCall& call, const std::string& usualAnswer, Failing plan,
                      long at) {
    std::fflush(nullptr);
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      TraceSourceConfigApi* api = makeSession();
      std::string verdict = "ok";
      try {
        arm(plan, at);
        const std::string answer = call.run(api);
        bool known = answer == usualAnswer;
        for (const std::string& failed : call.failed) known = known || answer == failed;
        if (!known) {
          verdict = "wrong answer: " + answer;
        } else if (const std::string fault = unusable(api); !fault.empty()) {
          verdict = "unusable: " + fault;
        }
        deleteSourceConfigApi(api);
      } catch (...) {
        disarm();
        verdict = "an exception left the plug-in";
      }
      if (write(channel[1], verdict.data(), verdict.size()) < 0) _exit(3);
      _exit(0);
    }
    close(channel[1]);
    std::string verdict;
    char buffer[256];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
      verdict.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "status " + std::to_string(status);
    return verdict;
  }

  // The call's allocations and its answer when none fails, from a child process.
  std::pair<long, std::string> measure(const SweptCall& call) {
    std::fflush(nullptr);
    int channel[2];
    if (pipe(channel) != 0) return {-1, ""};
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      TraceSourceConfigApi* api = makeSession();
      arm(Failing::once, -1);  // counts, fails none
      const std::string answer = call.run(api);
      const long count = allocations;
      deleteSourceConfigApi(api);
      const std::string text = std::to_string(count) + " " + answer;
      if (write(channel[1], text.data(), text.size()) < 0) _exit(3);
      _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) return {-1, ""};
    return {std::stol(text.substr(0, blank)), text.substr(blank + 1)};
  }

  pmc_test::HostFixture host;
  pmc_test::ScopedLogSwitches switches;
  pmc_test::ScopedLogSink dropped;
};

TEST_F(AllocationFailureTest, EveryCallIsAnsweredWhereverMemoryRunsOut) {
  long cases = 0;
  for (const SweptCall& call : sweptCalls()) {
    SCOPED_TRACE(call.name);
    const auto [count, usualAnswer] = measure(call);
    ASSERT_GE(count, 0) << "the call was not measured";
    for (const Failing plan : {Failing::once, Failing::fromThenOn}) {
      for (long at = 0; at < count; ++at) {
        ++cases;
        EXPECT_EQ(runCase(call, usualAnswer, plan, at), "ok")
            << "allocation " << at << " of " << count
            << (plan == Failing::once ? " failing alone" : " failing with all after it");
      }
    }
  }
  std::printf("%ld cases\n", cases);
}
}  // namespace
