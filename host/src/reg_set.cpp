#include "host/reg_set.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "host/number_text.h"
#include "host/xml_parser.h"
#include "shared_slot.h"

namespace qel {
namespace {
// The installed report sink; null: stderr.
SharedSlot<ReportSink>& installedReportSink() {
  static SharedSlot<ReportSink> installed;
  return installed;
}

std::shared_ptr<const ReportSink> currentReportSink() { return installedReportSink().get(); }

// What one reading asked of the file, kept while a report sink wants the ignored parts reported:
// the attribute names asked of each element (present or not), and the entries left out.
struct ReadRecord {
  std::map<const void*, std::set<std::string>> asked;
  std::set<const void*> leftOut;
};

// The values of the attributes of one element that the reader takes: for each name the value of
// the first attribute of that name, or null when there is none. Every element read goes through
// here, so that what the reader never asked for is known: `record`, when not null, keeps the
// names asked.
template <std::size_t count>
void takeAttributes(const pugi::xml_node& node, ReadRecord* record,
                    const char* const (&names)[count], const char* (&values)[count]) {
  if (record != nullptr) {
    std::set<std::string>& asked = record->asked[node.internal_object()];
    for (const char* name : names) asked.insert(name);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const pugi::xml_attribute attribute = node.attribute(names[i]);
    values[i] = attribute ? attribute.value() : nullptr;
  }
}

// The fault of a numeric attribute that does not parse.
std::string numberFault(const char* name, const char* value) {
  return std::string(name) + " \"" + value + "\" is not a number within range";
}

// Reads an optional numeric attribute, `value` null when absent; answers false (and names the
// fault) when it is present but does not parse.
bool readNumber(const char* name, const char* value, std::uint64_t limit, std::uint64_t& number,
                std::string& fault) {
  if (value == nullptr) return true;
  if (parseNumber(value, limit, number)) return true;
  fault = numberFault(name, value);
  return false;
}

// The line of `node` that describeLocation gives after the file's name, or 0.
std::size_t lineOf(const pugi::xml_node& node) {
  const std::string file = XmlParser::describeFile(node);
  const std::string location = XmlParser::describeLocation(node);
  std::uint64_t line = 0;
  if (location.size() <= file.size() + 1 || location.compare(0, file.size(), file) != 0 ||
      location[file.size()] != ':' ||
      !parseNumber(std::string_view(location).substr(file.size() + 1), SIZE_MAX, line, false)) {
    return 0;
  }
  return static_cast<std::size_t>(line);
}

// The reports of one reading: the entries left out, and while a sink is installed the parts of
// the file it ignored; of each kind the first ones in full, then a count. Without a sink they go
// to stderr.
class ReadReport {
 public:
  ReadReport(std::shared_ptr<const ReportSink> sink, ReadRecord* record)
      : sink(std::move(sink)), record(record) {}

  void add(const pugi::xml_node& node, const std::string& what, const std::string& fault) {
    if (record != nullptr) record->leftOut.insert(node.internal_object());
    if (++count > writtenLimit) return;
    const std::string text = what + " left out: " + fault;
    if (sink) {
      (*sink)(ReportLevel::warning, XmlParser::describeFile(node), lineOf(node), text);
      return;
    }
    std::ostringstream line;
    line << XmlParser::describeLocation(node) << ": " << text << '\n';
    std::fputs(line.str().c_str(), stderr);
  }
  // Writes the count of the entries that went unreported, if any; `node` names the file.
  void finish(const pugi::xml_node& node) const {
    if (count <= writtenLimit) return;
    const std::uint64_t more = count - writtenLimit;
    std::ostringstream text;
    text << more << " more " << (more == 1 ? "entry" : "entries") << " left out";
    if (sink) {
      (*sink)(ReportLevel::warning, XmlParser::describeFile(node), 0, text.str());
      return;
    }
    std::fputs((XmlParser::describeFile(node) + ": " + text.str() + "\n").c_str(), stderr);
  }

  // Reports, through the sink, what below `element` the reading ignored; only the elements it
  // read are descended into, so the walk goes no deeper than the reading did.
  void addIgnored(const pugi::xml_node& element) {
    if (!sink || record == nullptr) return;
    const auto found = record->asked.find(element.internal_object());
    const std::set<std::string>* asked = found != record->asked.end() ? &found->second : nullptr;
    const std::string elementName = element.name();
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      const std::string name = attribute.name();
      if (isForeign(name) || (asked != nullptr && asked->count(name) != 0)) continue;
      addIgnored(element, "attribute \"" + name + "\" of \"" + elementName + "\" is ignored" +
                              suggestion(element, name, asked));
    }
    for (const pugi::xml_node& child : element.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        addIgnored(child, "text in \"" + elementName + "\" is ignored");
        continue;
      }
      if (child.type() != pugi::node_element || isForeign(child.name())) continue;
      if (record->leftOut.count(child.internal_object()) != 0) continue;
      if (record->asked.count(child.internal_object()) == 0) {
        addIgnored(child, "element \"" + std::string(child.name()) + "\" is ignored");
        continue;
      }
      addIgnored(child);
    }
  }
  void finishIgnored(const pugi::xml_node& node) const {
    if (!sink || ignoredCount <= writtenLimit) return;
    const std::uint64_t more = ignoredCount - writtenLimit;
    (*sink)(ReportLevel::warning, XmlParser::describeFile(node), 0,
            std::to_string(more) + " more ignored " + (more == 1 ? "part" : "parts"));
  }

 private:
  // Markup of another namespace, which the reader leaves alone on purpose.
  static bool isForeign(const std::string& name) {
    return name.find(':') != std::string::npos || name == "xmlns";
  }

  // " (did you mean "X"?)" for the name asked of `element`, absent from it, that `written` most
  // likely misspells (the same letters in another case, or at most two edits away), or "".
  static std::string suggestion(const pugi::xml_node& element, const std::string& written,
                                const std::set<std::string>* asked) {
    if (asked == nullptr) return "";
    std::string best;
    std::size_t bestDistance = 3;
    for (const std::string& name : *asked) {
      if (element.attribute(name.c_str())) continue;
      const std::size_t distance = editDistance(written, name);
      if (distance < bestDistance) {
        best = name;
        bestDistance = distance;
      }
    }
    return best.empty() ? "" : " (did you mean \"" + best + "\"?)";
  }

  // Single-character edits from `from` to `to`, a change of letter case alone counting none.
  static std::size_t editDistance(const std::string& from, const std::string& to) {
    const auto same = [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    };
    std::vector<std::size_t> previous(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= from.size(); ++i) {
      std::vector<std::size_t> row(to.size() + 1);
      row[0] = i;
      for (std::size_t j = 1; j <= to.size(); ++j) {
        row[j] = std::min({previous[j] + 1, row[j - 1] + 1,
                           previous[j - 1] + (same(from[i - 1], to[j - 1]) ? 0 : 1)});
      }
      previous = std::move(row);
    }
    return previous.back();
  }

  void addIgnored(const pugi::xml_node& node, const std::string& text) {
    if (++ignoredCount > writtenLimit) return;
    (*sink)(ReportLevel::warning, XmlParser::describeFile(node), lineOf(node), text);
  }

  static constexpr std::uint64_t writtenLimit = 100;
  std::shared_ptr<const ReportSink> sink;
  ReadRecord* record;
  std::uint64_t count = 0;
  std::uint64_t ignoredCount = 0;
};

bool readField(const pugi::xml_node& node, ReadRecord* record, Register& reg, std::string& fault) {
  static const char* const names[] = {"name", "lsb", "width"};
  const char* values[3];
  takeAttributes(node, record, names, values);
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
bool readRegister(const pugi::xml_node& node, ReadRecord* record, std::vector<Register>& registers,
                  bool& isRead, const char*& name, std::string& fault) {
  static const char* const names[] = {"name", "offset", "value", "rmw_mask", "command"};
  const char* values[5];
  takeAttributes(node, record, names, values);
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
    if (!readField(field, record, reg, fault)) {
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
  std::shared_ptr<const ReportSink> sink = currentReportSink();
  // What the reading asks is recorded only for a sink, which alone hears of the ignored parts.
  ReadRecord record;
  ReadRecord* const recording = sink ? &record : nullptr;
  const bool reportIgnored = sink != nullptr;
  ReadReport leftOut(std::move(sink), recording);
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
    takeAttributes(setNode, recording, names, values);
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
      if (!readRegister(regNode, recording, *registers, isRead, name, fault)) {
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
  if (reportIgnored) {
    for (pugi::xml_node setNode = node.child("register_set"); setNode;
         setNode = setNode.next_sibling("register_set")) {
      if (record.leftOut.count(setNode.internal_object()) == 0) leftOut.addIgnored(setNode);
    }
    leftOut.finishIgnored(node);
  }
  if (sets != nullptr) sets->insert(sets->end(), result.begin(), result.end());
  return result;
}

void setReportSink(ReportSink sink) {
  // The replaced sink is released after the slot's lock: what it captured may report too.
  installedReportSink().set(sink ? std::make_shared<ReportSink>(std::move(sink)) : nullptr);
}

void RegSet::clearCmds() { cmds.clear(); }
void RegSet::addRead(Register& reg) { cmds.emplace_back(RegCommand::Op::Read, &reg); }
void RegSet::addWrite(Register& reg) { cmds.emplace_back(RegCommand::Op::Write, &reg); }
}  // namespace qel
