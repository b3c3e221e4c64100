#ifndef PMC_CFG_API_TRACE_SOURCE_CONFIG_API_H_
#define PMC_CFG_API_TRACE_SOURCE_CONFIG_API_H_

#include <string>
#include <vector>

#include "host/configuration.h"
#include "host/sequencer.h"  // the bases need their full definitions
#include "pmc_cfg_api/export.h"

namespace qel {
class XmlParser;
class ZephalonApi;
}  // namespace qel

namespace pmc_cfg_api {
class ITraceSource;

// The object the host drives through the entry points. It owns the trace sources it builds
// and borrows every host object it is given. Called from one thread at a time.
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

  // The process-wide notification sink; null until the host installs one.
  static void (*update_server)(std::string);

 protected:
  bool initialize(const std::string& path);
  bool initializeSources(qel::XmlParser* parser);
  // Position of the first source named `sourceName` (bytes compared exactly), or -1.
  int index(const std::string& sourceName);
  void print();

 private:
  void clearSources();

  bool initialized;
  std::string configFile;
  std::string baseDir;
  std::string configDir;
  std::string name;
  std::vector<ITraceSource*> sources;  // owned
  std::vector<std::string> sourceNames;
  qel::ZephalonApi* zephalonApi;  // borrowed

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
