#include "host/reg_set.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "host/number_text.h"
#include "host/xml_parser.h"

namespace qel {
namespace {
// Reads an optional numeric attribute; answers false (and names the fault) when it is present
// but does not parse.
bool readNumber(const pugi::xml_node& node, const char* name, std::uint64_t limit,
                std::uint64_t& value, std::string& fault) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return true;
  if (parseNumber(attribute.value(), limit, value)) return true;
  fault = std::string(name) + " \"" + attribute.value() + "\" is not a number within range";
  return false;
}

// The reports of the entries that one reading leaves out: the first ones in full, then a count.
class LeftOutReport {
 public:
  void add(const pugi::xml_node& node, const std::string& what, const std::string& fault) {
    if (++count > writtenLimit) return;
    std::ostringstream line;
    line << XmlParser::describeLocation(node) << ": " << what << " left out: " << fault << '\n';
    std::fputs(line.str().c_str(), stderr);
  }
  // Writes the count of the entries that went unreported, if any; `node` names the file.
  void finish(const pugi::xml_node& node) const {
    if (count <= writtenLimit) return;
    const std::uint64_t more = count - writtenLimit;
    std::ostringstream line;
    line << XmlParser::describeFile(node) << ": " << more << " more "
         << (more == 1 ? "entry" : "entries") << " left out\n";
    std::fputs(line.str().c_str(), stderr);
  }

 private:
  static constexpr std::uint64_t writtenLimit = 100;
  std::uint64_t count = 0;
};

bool readField(const pugi::xml_node& node, Register& reg, std::string& fault) {
  const std::string name = node.attribute("name").value();
  if (name.empty()) {
    fault = "a field has no name";
    return false;
  }
  std::uint64_t lsb = 0;
  std::uint64_t width = 1;
  if (!node.attribute("lsb")) {
    fault = "field \"" + name + "\" has no lsb";
    return false;
  }
  if (!readNumber(node, "lsb", 31, lsb, fault) || !readNumber(node, "width", 32, width, fault)) {
    fault = "field \"" + name + "\": " + fault;
    return false;
  }
  if (width == 0 || lsb + width > 32) {
    fault = "field \"" + name + "\" does not fit in 32 bits";
    return false;
  }
  reg.addField(RegField(name, static_cast<unsigned int>(lsb), static_cast<unsigned int>(width)));
  return true;
}

std::shared_ptr<Register> readRegister(const pugi::xml_node& node, bool& isRead,
                                       std::string& fault) {
  const std::string name = node.attribute("name").value();
  if (name.empty()) {
    fault = "no name";
    return nullptr;
  }
  std::uint64_t offset = 0;
  std::uint64_t value = 0;
  std::uint64_t mask = 0xFFFFFFFFu;
  if (!readNumber(node, "offset", UINT64_MAX, offset, fault) ||
      !readNumber(node, "value", 0xFFFFFFFFu, value, fault) ||
      !readNumber(node, "rmw_mask", 0xFFFFFFFFu, mask, fault)) {
    return nullptr;
  }
  const pugi::xml_attribute command = node.attribute("command");
  const std::string op = command ? command.value() : "write";
  if (op != "write" && op != "read") {
    fault = "command \"" + op + "\" is neither write nor read";
    return nullptr;
  }
  isRead = op == "read";
  auto reg = std::make_shared<Register>(name, offset, false);
  for (const pugi::xml_node& child : node.children("field")) {
    if (!readField(child, *reg, fault)) return nullptr;
  }
  reg->value(static_cast<unsigned int>(value));
  reg->rmwMask = static_cast<std::uint32_t>(mask);
  return reg;
}
}  // namespace

RegCommand::RegCommand(Op op, Register* reg) : operation(op), target(reg) {}

std::string RegCommand::to_str() const {
  char hex[32];
  std::ostringstream text;
  text << (operation == Op::Read ? "read " : "write ");
  if (target == nullptr) return text.str() + "<none>";
  std::snprintf(hex, sizeof hex, "0x%08X", target->value());
  text << target->name() << " @0x" << std::hex << std::uppercase << target->offset() << " = "
       << hex;
  if (target->rmwMask != 0xFFFFFFFFu) {
    std::snprintf(hex, sizeof hex, "0x%08X", target->rmwMask);
    text << " (mask " << hex << ")";
  }
  return text.str();
}

RegSet::RegSet() = default;
RegSet::RegSet(const std::string& name) : setName(name) {}
RegSet::RegSet(const RegSet&) = default;
RegSet& RegSet::operator=(const RegSet&) = default;
RegSet::~RegSet() = default;

std::string RegSet::typeName() { return "RegSet"; }

CfgTask* RegSet::clone() {
  auto snapshot = std::make_unique<RegSet>(*this);
  snapshot->heldRegisters.clear();
  // A read and a later write of one register must meet in one copy, as they would in the
  // original register.
  std::map<const Register*, Register*> copies;
  for (RegCommand& command : snapshot->cmds) {
    if (command.reg() == nullptr) continue;
    Register*& copy = copies[command.reg()];
    if (copy == nullptr) {
      snapshot->heldRegisters.push_back(std::make_shared<Register>(*command.reg()));
      copy = snapshot->heldRegisters.back().get();
    }
    command = RegCommand(command.op(), copy);
  }
  return snapshot.release();
}

void RegSet::print() { std::cout << to_str() << '\n'; }

std::string RegSet::to_str() {
  std::ostringstream text;
  text << "RegSet " << setName << " (" << cmds.size() << " command(s))";
  for (const RegCommand& command : cmds) text << "\n  " << command.to_str();
  return text.str();
}

void RegSet::updateMembers() {}

std::vector<RegSet> RegSet::getRegSets(const pugi::xml_node& node, std::vector<RegSet>* sets) {
  std::vector<RegSet> result;
  LeftOutReport leftOut;
  for (const pugi::xml_node& setNode : node.children("register_set")) {
    RegSet set(setNode.attribute("name").value());
    std::string fault;
    std::uint64_t valid = 1;
    if (set.setName.empty()) {
      leftOut.add(setNode, "register_set", "no name");
      continue;
    }
    if (!readNumber(setNode, "valid", 0xFFFFFFFFu, valid, fault)) {
      leftOut.add(setNode, "register_set \"" + set.setName + "\"", fault);
      continue;
    }
    set.valid = static_cast<std::uint32_t>(valid);
    for (const pugi::xml_node& regNode : setNode.children("register")) {
      bool isRead = false;
      std::shared_ptr<Register> reg = readRegister(regNode, isRead, fault);
      if (!reg) {
        const std::string name = regNode.attribute("name").value();
        leftOut.add(regNode, name.empty() ? "register" : "register \"" + name + "\"", fault);
        continue;
      }
      set.heldRegisters.push_back(reg);
      if (isRead) {
        set.addRead(*reg);
      } else {
        set.addWrite(*reg);
      }
    }
    result.push_back(set);
  }
  leftOut.finish(node);
  if (sets != nullptr) sets->insert(sets->end(), result.begin(), result.end());
  return result;
}

void RegSet::clearCmds() { cmds.clear(); }
void RegSet::addRead(Register& reg) { cmds.emplace_back(RegCommand::Op::Read, &reg); }
void RegSet::addWrite(Register& reg) { cmds.emplace_back(RegCommand::Op::Write, &reg); }
}  // namespace qel
