#include "host/target_config.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "host/reg_set.h"

namespace qel {
RouterMsg TargetConfig::_router_msg;

CfgConverter::~CfgConverter() = default;

TargetConfig::TargetConfig() = default;
TargetConfig::~TargetConfig() = default;

CfgConverter* TargetConfig::getConverter(std::string name) {
  const auto found = converters.find(name);
  return found != converters.end() ? found->second.get() : nullptr;
}

void TargetConfig::addConverter(const std::string& name, std::unique_ptr<CfgConverter> converter) {
  converters[name] = std::move(converter);
}

bool TargetConfig::configure(CfgTask* task, std::string* message) {
  std::ostringstream report;
  bool applied = false;
  if (task == nullptr) {
    report << "no task";
  } else if (auto* set = dynamic_cast<RegSet*>(task)) {
    if (set->valid == 0) {
      report << "register set " << set->name() << " is not valid";
    } else {
      applied = true;
      for (const RegCommand& command : set->cmds) {
        Register* reg = command.reg();
        if (reg == nullptr) continue;
        char hex[16];
        if (command.op() == RegCommand::Op::Write) {
          const std::uint32_t mask = reg->rmwMask;
          const auto found = registerValues.find(reg->name());
          const std::uint32_t old = found != registerValues.end() ? found->second : reg->value();
          const std::uint32_t written = (old & ~mask) | (reg->value() & mask);
          registerValues[reg->name()] = written;
          std::snprintf(hex, sizeof hex, "0x%08X", written);
          report << "write " << reg->name() << " = " << hex << '\n';
        } else {
          const auto found = registerValues.find(reg->name());
          if (found != registerValues.end()) reg->value(found->second);
          std::snprintf(hex, sizeof hex, "0x%08X", reg->value());
          report << "read " << reg->name() << " = " << hex << '\n';
        }
      }
    }
  } else if (task->attr("type") == "python") {
    CfgConverter* converter = getConverter("PythonConverter");
    if (converter == nullptr) {
      report << "no PythonConverter";
    } else {
      std::string converted;
      applied = converter->convert(*task, &converted);
      report << converted;
    }
  } else {
    report << "task of type " << task->typeName() << " is not supported";
  }
  if (message != nullptr) *message = report.str();
  return applied;
}
}  // namespace qel
