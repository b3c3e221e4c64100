#ifndef PMC_CFG_API_TRACE_SOURCE_CONFIG_API_H_
#define PMC_CFG_API_TRACE_SOURCE_CONFIG_API_H_

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/configuration.h"
#include "host/sequencer.h"  // the bases need their full definitions
#include "pmc_cfg_api/export.h"
#include "pmc_cfg_api/thread_annotations.h"

namespace qel {
class XmlParser;
class ZephalonApi;
}  // namespace qel

namespace pmc_cfg_api {
class ITraceSource;

// The object the host drives through the entry points. It owns the trace sources it builds
// and borrows every host object it is given.
//
// Every public operation may be called from any thread: the object serialises its own work, so
// an answer or a saved state never mixes two updates and a configuration is never built from a
// half-rebuilt register model. A sink that the object calls (the notification sink during a
// restore, the host's log sink during any call) may call back into the same object on the same
// thread; what such a call-back cannot be granted is refused, not deadlocked:
// - an initialisation asked for while another call on the object is in progress answers false
//   with an error line, and the sources stay as they are;
// - a restore asked for while a restore is in progress answers false with an error line;
// - a deletion asked for (deleteSourceConfigApi) while calls on the object are in progress, on
//   this thread or any other, takes effect when the last of them returns; a call that the host
//   begins after its own deletion call is the host's fault.
// A sink must not wait for another thread's call on the same object: that call waits for the
// call the sink runs in, and neither returns.
//
// No operation throws. A failure inside one, a failed allocation included, and an exception
// thrown by a host object or sink that it calls, end the operation with one error line and its
// failure answer: false from initialize and loadApiState (an initialisation then holds no
// sources), the "ERROR: call failed " status from getApiResponse, empty text from getApiState,
// getJsonString and getApiName, a configuration without tasks from getConfig. The object stays
// usable. An exception thrown by the log sink or the notification sink costs only that line or
// that notification.
class PMC_CFG_API_EXPORT TraceSourceConfigApi : public qel::ISequencerApi,
                                                public qel::ISaveRestore {
 public:
  // `baseDir` is the host executable's directory, ending with its separator. A non-empty
  // `configDir` (relative to the parent of `baseDir`) selects directory mode, in which
  // `configFile` names the top-level file inside it; an empty one selects collateral mode, in
  // which `configFile` is looked up through the host's collateral manager.
  TraceSourceConfigApi(const std::string& baseDir, const std::string& configDir,
                       const std::string& configFile);
  TraceSourceConfigApi(const TraceSourceConfigApi&) = delete;  // it owns raw pointers
  TraceSourceConfigApi& operator=(const TraceSourceConfigApi&) = delete;
  virtual ~TraceSourceConfigApi();

  // "pmc_cfg_api".
  std::string getApiName();
  // Borrows the host API object for the next initialisation.
  void setZephalonApi(qel::ZephalonApi* api);
  // Rebuilds every source from the top-level file; true when all of them initialised.
  bool initialize();
  // Answers one JSON request with a text: the result itself, or a status text.
  std::string getApiResponse(std::string request);
  // The saved state of all sources: {"sources":[...]}, compact.
  std::string getJsonString();
  // Hands {"source":...,"eventType":...,"eventData":...} to `update_server`, when one is set.
  void sendNotification(std::string eventType, std::string eventData);

  // "All IP configuration", holding the configuration of every source in order.
  qel::Configuration getConfig(int kind) override;
  std::string getApiState() override;
  // Restores each source from its element of `state`, found by name. True when at least one
  // source found an element and every source that found one accepted it.
  bool loadApiState(const std::string& state) override;

  // Checks the configuration files that initialisation reads, through the same lookup: reads
  // every file once, every source even past one that fails, builds nothing, and reports every
  // problem it meets with its file, line and column. This object keeps its sources and state.
  // `report` receives the findings as one compact JSON text, laid out as checkSourceConfigApi
  // says (entry_points.h). True when no error was found.
  bool check(std::string& report);
  // The same check with `texts` (pairs of a file's path and a text) read in place of the files
  // they name, as checkSourceConfigApiTexts says (entry_points.h).
  bool check(const std::vector<std::pair<std::string, std::string>>& texts, std::string& report);

  // The process-wide notification sink; null until the host installs one. Atomic, since the
  // host may install it on one thread while another object restores on another.
  static std::atomic<void (*)(std::string)> update_server;

 protected:
  bool initialize(const std::string& path);
  bool initializeSources(qel::XmlParser* parser) PMC_CFG_API_REQUIRES(callMutex);
  // Position of the first source named `sourceName` (bytes compared exactly), or -1.
  int index(const std::string& sourceName) PMC_CFG_API_REQUIRES(callMutex);
  void print();

 private:
  // std::recursive_mutex as a lock that clang's analysis knows (the standard one carries no
  // annotations).
  class PMC_CFG_API_CAPABILITY("mutex") RecursiveMutex {
   public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() PMC_CFG_API_ACQUIRE() { mutex.lock(); }
    void unlock() PMC_CFG_API_RELEASE() { mutex.unlock(); }

   private:
    std::recursive_mutex mutex;
  };

  class CallScope;
  friend class EntryCall;
  // The boundary of a call's own work, inside its CallScope: answers what `work` answers, or
  // what `failed` answers when `work` throws, as the entry points' boundary does. A lambda
  // handed to it that touches what the lock guards says PMC_CFG_API_REQUIRES(callMutex): clang
  // checks a lambda's body on its own, knowing only the locks it says it requires.
  template <typename Work, typename Failed, typename Answer = std::invoke_result_t<Work&>>
  Answer answerOrFail(const char* function, Work&& work, Failed&& failed) noexcept
      PMC_CFG_API_REQUIRES(callMutex);
  // Whether the call in progress began inside another call on this object.
  bool nestedCall() const PMC_CFG_API_REQUIRES(callMutex);
  // Indexes `sourceNames` once every source is made, so that the sources' own memory lies
  // together: saving and restoring walk it source after source.
  void indexSources() PMC_CFG_API_REQUIRES(callMutex);
  bool checkFiles(const std::vector<std::pair<std::string, std::string>>* texts,
                  std::string& report) PMC_CFG_API_REQUIRES(callMutex);
  std::string writeState() PMC_CFG_API_REQUIRES(callMutex);
  bool restore(const std::string& state) PMC_CFG_API_REQUIRES(callMutex);
  bool rebuild(const std::string& path) PMC_CFG_API_REQUIRES(callMutex);
  bool refuseNestedInitialization();
  void clearSources() PMC_CFG_API_REQUIRES(callMutex);
  std::string answerRequest(const std::string& request) PMC_CFG_API_REQUIRES(callMutex);
  // Answers a request that has been read: `arguments` is the text of "requestArguments", or
  // null when that member is not a string.
  std::string routeRequest(const std::string& requestType, const std::string& recipient,
                           const char* arguments) PMC_CFG_API_REQUIRES(callMutex);

  // EntryCall's presence: counted while an entry point or a call holds the object, on any
  // thread, waiting for the lock included; the last to leave deletes the object when a deletion
  // was asked for meanwhile.
  void enter() noexcept;
  void leave() noexcept;

  // Serialises the calls; recursive, so that a sink may call back on the same thread. It guards
  // the fields marked PMC_CFG_API_GUARDED_BY(callMutex).
  RecursiveMutex callMutex;
  // Calls in progress, all on the thread that holds `callMutex`.
  int activeCalls PMC_CFG_API_GUARDED_BY(callMutex) = 0;
  bool restoring PMC_CFG_API_GUARDED_BY(callMutex) = false;
  // Atomics, touched without the lock: a presence begins before its call waits for the lock
  // and ends after the call has let it go.
  std::atomic<int> presences{0};
  std::atomic<bool> deletePending{false};

  bool initialized PMC_CFG_API_GUARDED_BY(callMutex);
  // The files and the name: set by the constructors and only read after, so that a call reads
  // them without the lock.
  std::string configFile;
  std::string topFileName;  // the top-level file as the host named it
  std::string baseDir;
  std::string configDir;
  std::string name;
  std::vector<ITraceSource*> sources PMC_CFG_API_GUARDED_BY(callMutex);  // owned
  // The name of each source in `sources`.
  std::vector<std::string> sourceNames PMC_CFG_API_GUARDED_BY(callMutex);
  // The position of the first source of each name.
  std::unordered_map<std::string, int> sourceIndex PMC_CFG_API_GUARDED_BY(callMutex);
  // For each source in `sources`, whether it is the first of its name.
  std::vector<bool> firstOfName PMC_CFG_API_GUARDED_BY(callMutex);
  qel::ZephalonApi* zephalonApi PMC_CFG_API_GUARDED_BY(callMutex);  // borrowed

  static const std::string apiName;
  static const std::string strOk;
  static const std::string strUnsupported;
  static const std::string strInvalidInput;
  static const std::string strInvalidJson;
  static const std::string strIpNotFound;
  static const std::string strApiCallFailed;
  static const std::string strApiNotInitialized;
  static const std::string strDbgPrint;
  static const std::string strGetData;
  static const std::string strUpdate;
};
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_TRACE_SOURCE_CONFIG_API_H_
