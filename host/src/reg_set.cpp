#include "host/reg_set.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "host/number_text.h"
#include "host/xml_parser.h"

namespace qel {
namespace {
// The values of the attributes of one element that the reader takes: for each name the value of
// the first attribute of that name, or null when there is none.
template <std::size_t count>
void takeAttributes(const pugi::xml_node& node, const char* const (&names)[count],
                    const char* (&values)[count]) {
  for (std::size_t i = 0; i < count; ++i) {
    const pugi::xml_attribute attribute = node.attribute(names[i]);
    values[i] = attribute ? attribute.value() : nullptr;
  }
}

// The fault of a numeric attribute that does not parse, with the numbers it takes: "lsb "40" is
// not a number from 0 to 31"; the limits of 32 and 64 bits in hexadecimal.
std::string numberFault(const char* name, const char* value, std::uint64_t limit) {
  // A width of 0 reads as a number, and is refused as a field that does not fit; none is meant.
  const char* const lowest = std::strcmp(name, "width") == 0 ? "1" : "0";
  char highest[24];
  std::snprintf(highest, sizeof highest, limit > 0xFF ? "0x%llX" : "%llu",
                static_cast<unsigned long long>(limit));
  return std::string(name) + " \"" + value + "\" is not a number from " + lowest + " to " + highest;
}

// Reads an optional numeric attribute, `value` null when absent; answers false (and names the
// fault) when it is present but does not parse.
bool readNumber(const char* name, const char* value, std::uint64_t limit, std::uint64_t& number,
                std::string& fault) {
  if (value == nullptr) return true;
  if (parseNumber(value, limit, number)) return true;
  fault = numberFault(name, value, limit);
  return false;
}

// The reports of one reading, on stderr: the entries left out, the first ones in full, then a
// count, so that one bad file cannot flood the host's log.
class ReadReport {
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
    std::ostringstream text;
    text << XmlParser::describeFile(node) << ": " << more << " more "
         << (more == 1 ? "entry" : "entries") << " left out\n";
    std::fputs(text.str().c_str(), stderr);
  }

 private:
  static constexpr std::uint64_t writtenLimit = 100;
  std::uint64_t count = 0;
};

bool readField(const pugi::xml_node& node, Register& reg, std::string& fault) {
  static const char* const names[] = {"name", "lsb", "width"};
  const char* values[3];
  takeAttributes(node, names, values);
  const char* const name = values[0] != nullptr ? values[0] : "";
  if (*name == '\0') {
    fault = "a field has no name";
    return false;
  }
  std::uint64_t lsb = 0;
  std::uint64_t width = 1;
  if (values[1] == nullptr) {
    fault = "field \"" + std::string(name) + "\" has no lsb";
    return false;
  }
  if (!readNumber(names[1], values[1], 31, lsb, fault) ||
      !readNumber(names[2], values[2], 32, width, fault)) {
    fault = "field \"" + std::string(name) + "\": " + fault;
    return false;
  }
  if (width == 0 || lsb + width > 32) {
    fault = "field \"" + std::string(name) + "\" does not fit in 32 bits";
    return false;
  }
  // The register is written whole and holds 0 until its fields are read, so the field goes in as
  // it is, as addField would add it.
  reg.fields().emplace_back(name, static_cast<unsigned int>(lsb), static_cast<unsigned int>(width));
  return true;
}

// Reads the register `node` describes into a new last entry of `registers`, whose room the
// caller reserved; answers false, naming the fault and adding nothing, when it is malformed.
// `name` receives the register's name, as far as it was read: text of the document, or "".
bool readRegister(const pugi::xml_node& node, std::vector<Register>& registers, bool& isRead,
                  const char*& name, std::string& fault) {
  static const char* const names[] = {"name", "offset", "value", "rmw_mask", "command"};
  const char* values[5];
  takeAttributes(node, names, values);
  name = values[0] != nullptr ? values[0] : "";
  if (*name == '\0') {
    fault = "no name";
    return false;
  }
  std::uint64_t offset = 0;
  std::uint64_t value = 0;
  std::uint64_t mask = 0xFFFFFFFFu;
  if (!readNumber(names[1], values[1], UINT64_MAX, offset, fault) ||
      !readNumber(names[2], values[2], 0xFFFFFFFFu, value, fault) ||
      !readNumber(names[3], values[3], 0xFFFFFFFFu, mask, fault)) {
    return false;
  }
  const char* const op = values[4] != nullptr ? values[4] : "write";
  isRead = std::strcmp(op, "read") == 0;
  if (!isRead && std::strcmp(op, "write") != 0) {
    fault = "command \"" + std::string(op) + "\" is neither write nor read";
    return false;
  }
  Register& reg = registers.emplace_back(name, offset, false);
  for (pugi::xml_node field = node.child("field"); field; field = field.next_sibling("field")) {
    if (!readField(field, reg, fault)) {
      registers.pop_back();
      return false;
    }
  }
  reg.value(static_cast<unsigned int>(value));
  reg.rmwMask = static_cast<std::uint32_t>(mask);
  return true;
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
RegSet::RegSet(RegSet&&) noexcept = default;
RegSet& RegSet::operator=(RegSet&&) noexcept = default;
RegSet::~RegSet() = default;

std::string RegSet::typeName() { return "RegSet"; }

CfgTask* RegSet::clone() {
  auto snapshot = std::make_unique<RegSet>(*this);
  // At most one copy per command, so the room reserved keeps every copy where it is.
  auto copies = std::make_shared<std::vector<Register>>();
  copies->reserve(snapshot->cmds.size());
  // A read and a later write of one register must meet in one copy, as they would in the
  // original register.
  std::map<const Register*, Register*> copyOf;
  for (RegCommand& command : snapshot->cmds) {
    if (command.reg() == nullptr) continue;
    Register*& copy = copyOf[command.reg()];
    if (copy == nullptr) copy = &copies->emplace_back(*command.reg());
    command = RegCommand(command.op(), copy);
  }
  snapshot->heldRegisters = std::move(copies);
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
  ReadReport leftOut;
  // The sets read here share one block of registers, with room for every register entry, so that
  // the commands' registers never move.
  std::size_t registerCount = 0;
  for (pugi::xml_node set = node.child("register_set"); set;
       set = set.next_sibling("register_set")) {
    for (pugi::xml_node reg = set.child("register"); reg; reg = reg.next_sibling("register")) {
      ++registerCount;
    }
  }
  std::shared_ptr<std::vector<Register>> registers;
  if (registerCount != 0) {
    registers = std::make_shared<std::vector<Register>>();
    registers->reserve(registerCount);
  }
  std::string fault;
  for (pugi::xml_node setNode = node.child("register_set"); setNode;
       setNode = setNode.next_sibling("register_set")) {
    static const char* const names[] = {"name", "valid"};
    const char* values[2];
    takeAttributes(setNode, names, values);
    const char* const setName = values[0] != nullptr ? values[0] : "";
    std::uint64_t valid = 1;
    if (*setName == '\0') {
      leftOut.add(setNode, "register_set", "no name");
      continue;
    }
    if (!readNumber(names[1], values[1], 0xFFFFFFFFu, valid, fault)) {
      leftOut.add(setNode, "register_set \"" + std::string(setName) + "\"", fault);
      continue;
    }
    RegSet& set = result.emplace_back(setName);
    set.valid = static_cast<std::uint32_t>(valid);
    for (pugi::xml_node regNode = setNode.child("register"); regNode;
         regNode = regNode.next_sibling("register")) {
      bool isRead = false;
      const char* name = "";
      if (!readRegister(regNode, *registers, isRead, name, fault)) {
        leftOut.add(regNode, *name == '\0' ? "register" : "register \"" + std::string(name) + "\"",
                    fault);
        continue;
      }
      if (isRead) {
        set.addRead(registers->back());
      } else {
        set.addWrite(registers->back());
      }
    }
    if (!set.cmds.empty()) set.heldRegisters = registers;
  }
  leftOut.finish(node);
  if (sets != nullptr) sets->insert(sets->end(), result.begin(), result.end());
  return result;
}

void RegSet::clearCmds() { cmds.clear(); }
void RegSet::addRead(Register& reg) { cmds.emplace_back(RegCommand::Op::Read, &reg); }
void RegSet::addWrite(Register& reg) { cmds.emplace_back(RegCommand::Op::Write, &reg); }
}  // namespace qel
