// Register access and configuration tasks of ITraceSource.
#include <string>

#include "host/reg_set.h"
#include "host/target_config.h"
#include "pmc_cfg_api/i_trace_source.h"
#include "source/register_rules.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
bool ITraceSource::configure(qel::CfgTask* task, std::string* message) {
  if (targetConfig == nullptr) return false;  // a host without a target configuration service
  return targetConfig->configure(task, message);
}

bool ITraceSource::configure(qel::RegSet& regSet, std::string* message) {
  if (!isHandedOver(regSet.valid)) return false;
  return configure(static_cast<qel::CfgTask*>(&regSet), message);
}

bool ITraceSource::configure(std::string* message) {
  const qel::Configuration configuration = getConfig(0);
  std::string report;
  std::string taskMessage;
  bool applied = true;
  for (qel::CfgTask* task : configuration.cfg_tasks()) {
    if (!configure(task, &taskMessage)) applied = false;
    report += taskMessage;
  }
  if (message != nullptr) *message = report;
  return applied;
}

qel::Configuration ITraceSource::getConfig(int) {
  return qel::Configuration(srcName + " configuration");
}

qel::Register* ITraceSource::findAccessedRegister(const std::string& path, unsigned int setIndex,
                                                  std::string& fieldName, bool& hasField) {
  if (setIndex >= regSets.size()) return nullptr;
  // Only the first dot splits: the field's own name may hold dots.
  const std::size_t dot = path.find('.');
  hasField = dot != std::string::npos;
  fieldName = hasField ? path.substr(dot + 1) : std::string();
  return getRegister(hasField ? path.substr(0, dot) : path, static_cast<int>(setIndex));
}

bool ITraceSource::writeRegister(std::string name, unsigned int value, unsigned int setIndex) {
  std::string fieldName;
  bool hasField = false;
  qel::Register* reg = findAccessedRegister(name, setIndex, fieldName, hasField);
  if (reg == nullptr) return false;
  qel::RegSet working(regSets[setIndex]);  // the set's own commands stay as they are
  working.clearCmds();
  if (hasField) {
    working.addRead(*reg);
    if (!configure(working, nullptr)) return false;
    working.clearCmds();
    if (!reg->setField(fieldName, value)) return false;
  } else {
    reg->value(value);
  }
  working.addWrite(*reg);
  return configure(working, nullptr);
}

bool ITraceSource::readRegister(std::string name, unsigned int& value, unsigned int setIndex) {
  std::string fieldName;
  bool hasField = false;
  qel::Register* reg = findAccessedRegister(name, setIndex, fieldName, hasField);
  if (reg == nullptr) return false;
  qel::RegSet working(regSets[setIndex]);
  working.clearCmds();
  working.addRead(*reg);
  if (!configure(working, nullptr)) return false;
  unsigned int result = reg->value();
  if (hasField) {
    const qel::RegField* field = reg->getField(fieldName);
    if (field == nullptr) return false;
    result = field->value();
  }
  value = result;
  PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::ITraceSource::readRegister",
                 "readRegister: " << name << " = " << result);
  return true;
}
}  // namespace pmc_cfg_api
