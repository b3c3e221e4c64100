#include "pmc_cfg_api/i_trace_source.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "host/debug_ctl.h"
#include "host/xml_parser.h"
#include "source/register_rules.h"
#include "source/shared_register_sets.h"
#include "util/log_line.h"

namespace pmc_cfg_api {
ITraceSource::ITraceSource()
    : isInitialized(false),
      srcName("undefined"),
      dbgSrc(new DebugCtl("TRACE_SRC_DEBUG_PMC")),
      setRegisters(nullptr),
      zephalonApi(nullptr),
      targetConfig(nullptr),
      panelEnabled(0) {}

ITraceSource::~ITraceSource() {
  releaseRegisterModel();
  delete dbgSrc;
}

void ITraceSource::releaseRegisterModel() {
  if (setRegisters != nullptr) {
    for (std::size_t i = 0; i < regSets.size(); ++i) {
      for (qel::Register* reg : setRegisters[i]) delete reg;
    }
    delete[] setRegisters;
    setRegisters = nullptr;
  }
  regSets.clear();
}

bool ITraceSource::initialized() { return isInitialized; }

std::string ITraceSource::name() { return srcName; }

bool ITraceSource::initialize(const std::string&, const std::string&, qel::ZephalonApi*) {
  return false;
}

bool ITraceSource::initializeState() { return true; }

void ITraceSource::shareRegisterSets(SharedRegisterSets* sets) { sharedRegisterSets = sets; }

void ITraceSource::getJsonValue(JsonValue&, JsonDocument&) {}

void ITraceSource::print() {
  std::uint64_t total = 0;
  for (const qel::RegSet& set : regSets) total += set.cmds.size();
  PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::ITraceSource::print",
                 "[" << srcName << "] with " << total << " register command(s)");
  for (const qel::RegSet& set : regSets) {
    for (const qel::RegCommand& command : set.cmds) {
      PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::ITraceSource::print", command.to_str());
    }
  }
}

bool ITraceSource::initRegisters(const std::string& path) {
  auto parser = std::make_unique<qel::XmlParser>();
  if (!parser->Open(path)) {
    PMC_ERROR_LINE(
        *dbgSrc, "pmc_cfg_api::ITraceSource::initRegisters",
        "[" << srcName << "] Unable to initialize - couldn't open/parse input file: " << path);
    return false;
  }
  return initRegisters(parser.get());
}

bool ITraceSource::initRegisters(qel::XmlParser* parser) {
  pugi::xml_node top = parser->top_node();
  if (std::strcmp(top.name(), "trace_source") != 0) return false;
  return initRegisters(top);
}

bool ITraceSource::initRegisters(pugi::xml_node& node) {
  if (qel::XmlParser::getAttribute(node, "name") != srcName) return false;

  releaseRegisterModel();  // a source reads its model once; a second read replaces the first
  regSets = sharedRegisterSets != nullptr ? sharedRegisterSets->read(node)
                                          : qel::RegSet::getRegSets(node, nullptr);
  const std::size_t count = regSets.size();
  if (count > 0) setRegisters = new std::vector<qel::Register*>[count];

  std::uint32_t totalCommands = 0;
  for (std::size_t i = 0; i < count; ++i) {
    qel::RegSet& set = regSets[i];
    std::vector<qel::Register*>& copies = setRegisters[i];
    copies.reserve(set.cmds.size());
    // Each command becomes a write of the source's own copy of its register, in place.
    for (auto command = set.cmds.begin(); command != set.cmds.end();) {
      qel::Register* reg = command->reg();
      if (reg == nullptr) {
        command = set.cmds.erase(command);
        continue;
      }
      std::unique_ptr<qel::Register> copy;
      if (!isRmwRegister(reg->rmwMask)) {
        copy = std::make_unique<qel::Register>(*reg);
      } else {
        PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::ITraceSource::initRegisters",
                       "Found a RMW register - " << reg->name());
        copy = std::make_unique<qel::Register>(reg->name(), reg->offset(), true);
        for (const qel::RegField& field : reg->fields()) copy->addField(field);
      }
      copies.push_back(copy.get());
      *command = qel::RegCommand(qel::RegCommand::Op::Write, copy.release());
      ++command;
    }
    totalCommands += static_cast<std::uint32_t>(set.cmds.size());
  }
  PMC_DEBUG_LINE(*dbgSrc, "pmc_cfg_api::ITraceSource::initRegisters",
                 "[" << srcName << "] has " << count << " register set(s) and " << totalCommands
                     << " command(s)");
  return true;
}

qel::Register* ITraceSource::getRegister(std::string name, int setIndex) {
  if (setRegisters == nullptr) return nullptr;
  if (setIndex != -1) {
    if (setIndex < 0 || static_cast<std::size_t>(setIndex) >= regSets.size()) return nullptr;
    for (qel::Register* reg : setRegisters[setIndex]) {
      if (reg->name() == name) return reg;
    }
    return nullptr;
  }
  for (std::size_t i = 0; i < regSets.size(); ++i) {
    for (qel::Register* reg : setRegisters[i]) {
      if (reg->name() == name) return reg;
    }
  }
  return nullptr;
}

qel::RegSet* ITraceSource::getRegSet(std::string name) {
  if (setRegisters == nullptr) return nullptr;
  for (std::size_t i = 0; i < regSets.size(); ++i) {
    for (qel::Register* reg : setRegisters[i]) {
      if (reg->name() == name) return &regSets[i];
    }
  }
  return nullptr;
}
}  // namespace pmc_cfg_api
