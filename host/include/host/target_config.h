#ifndef QEL_STANDIN_TARGET_CONFIG_H_
#define QEL_STANDIN_TARGET_CONFIG_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/cfg_task.h"
#include "host/host_export.h"
#include "host/router_msg.h"

namespace qel {
// Turns a task the target service cannot apply itself (a script, say) into action.
class QEL_STANDIN_EXPORT CfgConverter {
 public:
  virtual ~CfgConverter();
  // Applies the task; `message` (when not null) receives what the conversion reported.
  virtual bool convert(CfgTask& task, std::string* message) = 0;
};

// The target configuration service over a simulated target: register values keyed by name.
class QEL_STANDIN_EXPORT TargetConfig {
 public:
  TargetConfig();
  TargetConfig(const TargetConfig&) = delete;
  TargetConfig& operator=(const TargetConfig&) = delete;
  virtual ~TargetConfig();

  // The converter registered under `name`, or null. The service keeps ownership.
  CfgConverter* getConverter(std::string name);
  bool isHaltCapable() const { return haltCapable; }

  // Applies one task at once. A register set whose `valid` is 0 fails. A write sets the whole
  // value when the register's `rmwMask` is 0xFFFFFFFF, else (old & ~mask) | (value & mask); a
  // read stores the target's value into the very register object the command names (a register
  // never written reads as that object's own value). A task whose attribute "type" is "python"
  // goes to the "PythonConverter". `message` (when not null) is replaced by a report.
  virtual bool configure(CfgTask* task, std::string* message);

  // The process-wide system-log router.
  static RouterMsg _router_msg;

  // Stand-in only: how the harness and the tests set up the simulated target.
  void setHaltCapable(bool capable) { haltCapable = capable; }
  void addConverter(const std::string& name, std::unique_ptr<CfgConverter> converter);
  void setRegister(const std::string& name, std::uint32_t value) { registerValues[name] = value; }
  const std::map<std::string, std::uint32_t>& registers() const { return registerValues; }

 private:
  bool haltCapable = true;
  std::map<std::string, std::unique_ptr<CfgConverter>> converters;
  std::map<std::string, std::uint32_t> registerValues;
};
}  // namespace qel

#endif  // QEL_STANDIN_TARGET_CONFIG_H_
