#ifndef PMC_CFG_API_I_TRACE_SOURCE_H_
#define PMC_CFG_API_I_TRACE_SOURCE_H_

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/configuration.h"
#include "host/reg_set.h"
#include "host/register.h"
#include "host/router_msg.h"
#include "pmc_cfg_api/export.h"
#include "pmc_cfg_api/json_value.h"

class DebugCtl;
namespace qel {
class CfgTask;
class TargetConfig;
class XmlParser;
class ZephalonApi;
}  // namespace qel

namespace pmc_cfg_api {
class SharedRegisterSets;

// The base of every trace source. A source owns its log switch, its register sets and its own
// copies of the registers those sets name; it borrows the host objects it is given. Sources are
// held by pointer and never copied. Called from one thread at a time.
class PMC_CFG_API_EXPORT ITraceSource {
 public:
  ITraceSource();
  ITraceSource(const ITraceSource&) = delete;  // it owns its switch and register copies
  ITraceSource& operator=(const ITraceSource&) = delete;
  virtual ~ITraceSource();

  virtual bool initialized();
  // A copy of the source's name.
  virtual std::string name();
  // Names the source and reads its XML file; the base answers false.
  virtual bool initialize(const std::string& instanceName, const std::string& configPath,
                          qel::ZephalonApi* api);
  virtual bool initializeState();
  // The base answers "[<name>] Request <requestType> not handled".
  virtual std::string handleRequest(const std::string& requestType, const std::string& arguments);
  // Takes the source's state from a JSON text; true when it was taken.
  virtual bool updateFromJson(const std::string& json) = 0;
  // The source's state as compact JSON text.
  virtual std::string getJsonString() = 0;
  // Makes `value` the source's state, allocating from `document`; the base leaves it alone.
  virtual void getJsonValue(JsonValue& value, JsonDocument& document);

 protected:
  // Hands one task to the target configuration service and answers its answer.
  virtual bool configure(qel::CfgTask* task, std::string* message);
  // As above for a register set; false without calling the host when its `valid` is 0.
  virtual bool configure(qel::RegSet& regSet, std::string* message);

 public:
  // Applies every task of the configuration of kind 0; `message` (when not null) receives the
  // messages of all tasks. True when every task was applied.
  virtual bool configure(std::string* message);
  // An empty configuration labelled "<name> configuration", for every kind.
  virtual qel::Configuration getConfig(int kind);
  // Writes the register commands as debug lines.
  virtual void print();

 protected:
  // Reads the register model. Each of the last two ends in a virtual call of the one before it.
  virtual bool initRegisters(pugi::xml_node& node);
  virtual bool initRegisters(qel::XmlParser* parser);
  virtual bool initRegisters(const std::string& path);
  // Register paths are "REGISTER" or "REGISTER.FIELD"; `setIndex` selects the register set.
  // Both answer false for an unknown register, field or set, or a failed host call; `value` is
  // then untouched.
  virtual bool writeRegister(std::string name, unsigned int value, unsigned int setIndex);
  virtual bool readRegister(std::string name, unsigned int& value, unsigned int setIndex);
  // The first register copy named `name` in set `setIndex`, or in any set for -1; null when
  // there is none or the index is outside the sets.
  virtual qel::Register* getRegister(std::string name, int setIndex);
  // The set that holds the first register copy named `name`, or null.
  virtual qel::RegSet* getRegSet(std::string name);
  // Reads a 32-bit integer number, or an integer written in a string; false for anything else,
  // leaving `result` alone.
  virtual bool getJsonInteger(const JsonValue& value, int& result);

 public:
  // Takes the source's state from a JSON value that its caller has parsed already; `text` is the
  // same state as JSON text. True when it was taken, exactly as `updateFromJson(text)` answers.
  // The base hands `text` to updateFromJson; a source that reads the value itself overrides it
  // and saves parsing the text again.
  virtual bool updateFromJsonValue(const JsonValue& state, std::string_view text);
  // Appends the source's state to `out` as compact JSON text: the element of the source in the
  // saved state. The base writes what getJsonValue makes; a source that writes its state itself
  // overrides it and saves building a document.
  virtual void appendJsonState(std::string& out);

  // Borrows `sets` for the reading of the register model: the register sets of a file that
  // another source of the same initialisation read already are taken from there. Null (the
  // default): each reading is the source's own.
  void shareRegisterSets(SharedRegisterSets* sets);

  // Sends a message to the host's system log, tagged with the upper-cased name of the first
  // source of the process that reported.
  void reportLogMessage(const std::string& message, qel::SystemLogger::LogLevel level);

 protected:
  bool isInitialized;
  std::string srcName;
  DebugCtl* dbgSrc;
  std::vector<qel::RegSet> regSets;
  std::vector<qel::Register*>* setRegisters;
  qel::ZephalonApi* zephalonApi;    // borrowed
  qel::TargetConfig* targetConfig;  // borrowed
  int panelEnabled;
  qel::RouterMsg routerMsg;

 private:
  SharedRegisterSets* sharedRegisterSets = nullptr;  // borrowed

  void releaseRegisterModel();
  // The register copy that a register path ("REGISTER" or "REGISTER.FIELD") names in set
  // `setIndex`, or null; `fieldName` and `hasField` receive the field part.
  qel::Register* findAccessedRegister(const std::string& path, unsigned int setIndex,
                                      std::string& fieldName, bool& hasField);
};
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_I_TRACE_SOURCE_H_
