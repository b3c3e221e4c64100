#include "config/register_model.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "source/register_rules.h"

namespace pmc_cfg_api::config {
namespace {
std::string hex(std::uint64_t number) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[number & 0xF]);
    number >>= 4;
  } while (number != 0);
  return "0x" + text;
}

std::string lineOf(const Range& range) { return "line " + std::to_string(range.start.line); }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The bits of `mask` as ranges, highest first: "bits [31:28] and [3]".
std::string bitsOf(std::uint32_t mask) {
  std::vector<std::string> ranges;
  for (int bit = 31; bit >= 0;) {
    if ((mask >> bit & 1u) == 0) {
      --bit;
      continue;
    }
    int low = bit;
    while (low > 0 && (mask >> (low - 1) & 1u) != 0) --low;
    ranges.push_back(bitRange(static_cast<unsigned>(low), static_cast<unsigned>(bit - low + 1)));
    bit = low - 1;
  }
  std::string text =
      ranges.size() == 1 && ranges[0].find(':') == std::string::npos ? "bit " : "bits ";
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == ranges.size() ? " and " : ", ") + ranges[i];
  }
  return text;
}

std::uint32_t maskOf(const ModelField& field) {
  const std::uint64_t ones = (std::uint64_t{1} << field.width) - 1;
  return static_cast<std::uint32_t>(ones << field.lsb);
}

std::string fieldText(const ModelField& field) {
  return quoted(field.name) + " " + bitRange(field.lsb, field.width);
}

void checkFields(const ModelRegister& reg, FileDiagnostics& diagnostics) {
  std::array<int, 32> owner;  // the first field that covers each bit, or -1
  owner.fill(-1);
  std::unordered_map<std::string, std::size_t> byName;
  std::uint32_t covered = 0;
  for (std::size_t i = 0; i < reg.fields.size(); ++i) {
    const ModelField& field = reg.fields[i];
    const auto [earlier, first] = byName.emplace(field.name, i);
    if (!first) {
      diagnostics.add(
          DiagnosticKind::fieldNameRepeated, field.at,
          "register " + quoted(reg.name) + " has a second field " + quoted(field.name) +
              " (the first is on " + lineOf(reg.fields[earlier->second].at) +
              "): a write by name reaches only the first, so this one is never reached");
    }
    int overlapped = -1;
    for (unsigned bit = field.lsb; bit < field.lsb + field.width; ++bit) {
      if (owner[bit] >= 0 && overlapped < 0) overlapped = owner[bit];
      if (owner[bit] < 0) owner[bit] = static_cast<int>(i);
    }
    if (overlapped >= 0 && first) {
      const ModelField& other = reg.fields[static_cast<std::size_t>(overlapped)];
      const std::uint32_t shared = maskOf(field) & maskOf(other);
      diagnostics.add(DiagnosticKind::fieldsOverlap, field.at,
                      "field " + fieldText(field) + " of register " + quoted(reg.name) +
                          " overlaps field " + fieldText(other) + " on " + lineOf(other.at) +
                          " in " + bitsOf(shared) + ", so writing " + other.name +
                          " also changes " + field.name);
    }
    covered |= maskOf(field);
  }
  const std::uint32_t uncovered = reg.value & ~covered;
  if (!reg.fields.empty() && uncovered != 0) {
    diagnostics.add(DiagnosticKind::valueBitsUncovered, reg.valueAt,
                    "value " + hex(reg.value) + " of register " + quoted(reg.name) + " sets " +
                        bitsOf(uncovered) +
                        ", which no field covers: the host writes the whole value to the target "
                        "as it stands");
  }
}

// The first register at each offset of each 32-bit word of a set, by word.
using WordSlots = std::array<int, 4>;

void checkSet(const ModelSet& set, const std::vector<ModelRegister>& registers,
              const std::vector<std::size_t>& members, FileDiagnostics& diagnostics) {
  std::unordered_map<std::string, std::size_t> byName;
  std::unordered_map<std::uint64_t, WordSlots> words;
  for (const std::size_t index : members) {
    const ModelRegister& reg = registers[index];
    const auto [earlier, first] = byName.emplace(reg.name, index);
    if (!first) {
      diagnostics.add(DiagnosticKind::registerNameRepeated, reg.at,
                      "register set " + quoted(set.name) + " holds a second register " +
                          quoted(reg.name) + " (the first is on " +
                          lineOf(registers[earlier->second].at) +
                          "): a lookup by name finds only the first, so this one is never "
                          "written by name");
    }
    if (reg.offset % 4 != 0) {
      diagnostics.add(DiagnosticKind::offsetUnaligned, reg.offsetAt,
                      "register " + quoted(reg.name) + " has offset " + hex(reg.offset) +
                          ", which is not a multiple of 4: the target's 32-bit access to it is "
                          "unaligned");
    }
    const std::uint64_t word = reg.offset / 4;
    int overlap = -1;
    const std::uint64_t nearby[] = {word == 0 ? word : word - 1, word, word + 1};
    for (const std::uint64_t near : nearby) {
      const auto found = words.find(near);
      if (found == words.end()) continue;
      for (const int slot : found->second) {
        if (slot < 0) continue;
        const std::uint64_t other = registers[static_cast<std::size_t>(slot)].offset;
        const std::uint64_t apart = other > reg.offset ? other - reg.offset : reg.offset - other;
        if (apart < 4 && (overlap < 0 || slot < overlap)) overlap = slot;
      }
    }
    if (overlap >= 0) {
      const ModelRegister& other = registers[static_cast<std::size_t>(overlap)];
      const std::uint64_t low = reg.offset > other.offset ? reg.offset : other.offset;
      const std::uint64_t high = (reg.offset < other.offset ? reg.offset : other.offset) + 3;
      diagnostics.add(
          DiagnosticKind::registersOverlap, reg.offsetAt,
          "register " + quoted(reg.name) + " at " + hex(reg.offset) + " overlaps register " +
              quoted(other.name) + " at " + hex(other.offset) + " on " + lineOf(other.at) +
              ": their 32-bit spans share " +
              (low == high ? "byte " + hex(low) : "bytes " + hex(low) + "-" + hex(high)) +
              ", so writing one changes the other");
    }
    WordSlots& slots = words.try_emplace(word, WordSlots{-1, -1, -1, -1}).first->second;
    int& slot = slots[reg.offset % 4];
    if (slot < 0) slot = static_cast<int>(index);
  }
}

void checkRebuilt(const ModelRegister& reg, FileDiagnostics& diagnostics) {
  if (!isRmwRegister(reg.rmwMask) || (reg.value == 0 && !reg.isRead)) return;
  std::string lost;
  if (reg.value != 0) lost = "its value " + hex(reg.value) + " is dropped (it starts at 0)";
  if (reg.isRead) lost += std::string(lost.empty() ? "" : " and ") + "its read becomes a write";
  diagnostics.add(DiagnosticKind::rmwRegisterRebuilt, reg.value != 0 ? reg.valueAt : reg.commandAt,
                  "register " + quoted(reg.name) + " is read-modify-write (rmw_mask " +
                      hex(reg.rmwMask) +
                      "), so the source rebuilds it from its name, offset and fields: " + lost);
}
}  // namespace

std::string bitRange(unsigned lsb, unsigned width) {
  if (width <= 1) return "[" + std::to_string(lsb) + "]";
  return "[" + std::to_string(lsb + width - 1) + ":" + std::to_string(lsb) + "]";
}

void checkRegisterModel(const RegisterSets& sets, FileDiagnostics& diagnostics) {
  const std::vector<ModelRegister>& registers = sets.modelRegisters;
  std::vector<std::vector<std::size_t>> members(sets.model.size());
  std::unordered_map<std::string, std::size_t> firstByName;  // the register a lookup finds
  std::unordered_map<std::string, std::size_t> latestSet;    // the last set holding each name
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const ModelRegister& reg = registers[i];
    members[reg.set].push_back(i);
    checkFields(reg, diagnostics);
    checkRebuilt(reg, diagnostics);
    const auto [first, isFirst] = firstByName.emplace(reg.name, i);
    const ModelRegister& found = registers[first->second];
    // Of one set only its first register of the name: a second in one set is a rule of its own.
    const auto [latest, isNew] = latestSet.emplace(reg.name, reg.set);
    const bool firstInSet = isNew || latest->second != reg.set;
    latest->second = reg.set;
    if (!isFirst && firstInSet) {
      diagnostics.add(DiagnosticKind::registerInSeveralSets, reg.at,
                      "register " + quoted(reg.name) + " is also in register set " +
                          quoted(sets.model[found.set].name) + " on " + lineOf(found.at) +
                          ": the source's lookup by name takes that one, so the configurations "
                          "never write this one");
    }
  }
  for (std::size_t set = 0; set < members.size(); ++set) {
    checkSet(sets.model[set], registers, members[set], diagnostics);
  }
}
}  // namespace pmc_cfg_api::config
