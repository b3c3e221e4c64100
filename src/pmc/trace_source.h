#ifndef PMC_CFG_API_SRC_PMC_TRACE_SOURCE_H_
#define PMC_CFG_API_SRC_PMC_TRACE_SOURCE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/cfg_task.h"
#include "host/configuration.h"
#include "pmc/settings.h"
#include "pmc_cfg_api/i_trace_source.h"

namespace qel {
class XmlParser;
class ZephalonApi;
}  // namespace qel

namespace pmc_cfg_api {
// The default name of a PMC source: "pmc".
extern const std::string pmcDefaultName;

// The power management controller's trace source. In register mode (its XML file declares
// register sets) it writes the PMC debug-message enable fields; in script mode it hands the host
// a Python script task instead.
class TraceSource : public ITraceSource {
 public:
  TraceSource();
  ~TraceSource() override;

  // Names the source (`instanceName`, or "pmc" when empty) and reads its XML file. False, with
  // an error line, when `api` is null or the file cannot be read or lacks what its mode needs.
  bool initialize(const std::string& instanceName, const std::string& configPath,
                  qel::ZephalonApi* api) override;
  // "get-programmed-data" answers "UNSUPPORTED"; "check-configurability" answers "OK" or the
  // warning of the failed check; anything else "[<name>] Request not handled".
  std::string handleRequest(const std::string& requestType, const std::string& arguments) override;
  // Takes "enabled" then "panelEnabled"; false when either is missing or not an integer (an
  // "enabled" already taken stays).
  bool updateFromJson(const std::string& json) override;
  // The same for a state already parsed, without reading `text`: false unless `state` is an
  // object with both members.
  bool updateFromJsonValue(const JsonValue& state, std::string_view text) override;
  // {"name":...,"enabled":...,"panelEnabled":...}
  std::string getJsonString() override;
  void getJsonValue(JsonValue& value, JsonDocument& document) override;
  // Appends the same text as getJsonString, written directly.
  void appendJsonState(std::string& out) override;
  // The bytes from a source's start that hold what appendJsonState reads, for fetching them
  // ahead: the base's name and panel state, then `enabled`, the first member of this class. A
  // name too long for the string's own buffer lies elsewhere.
  static constexpr std::size_t jsonStateSpan = sizeof(ITraceSource) + sizeof(int);
  // Nothing while the panel is disabled or the configurability check fails; for kind 1 (stop)
  // the switch-off configuration, for kind 2 (perf) the one for `enabled`; nothing for others.
  qel::Configuration getConfig(int kind) override;

 protected:
  bool initialize(qel::XmlParser* parser);
  bool initPythonScript(qel::XmlParser* parser);
  void initConfig(qel::XmlParser* parser);
  qel::Configuration getRegisterConfig(unsigned int enable);
  qel::Configuration getScriptConfig(unsigned int enable);
  // False when a connected target that the check must examine shows no CPU or is not
  // halt-capable; `configurabilityMsg` then holds the warning.
  bool checkConfigurability();
  // The warning for a target that shows no CPU (`noCpu`) or is not halt-capable: the file's
  // text, or the default one while the file gives none.
  const std::string& haltCapWarning(bool noCpu) const;

 private:
  int enabled;  // first, so that jsonStateSpan covers it
  bool hasScript;
  qel::CfgMsg enableScriptTask;
  qel::CfgMsg disableScriptTask;
  // What the file's config elements set; while it gives no warning texts, the default ones
  // stand, kept once for every source.
  SourceSettings settings;
  std::string configurabilityMsg;
};
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_PMC_TRACE_SOURCE_H_
