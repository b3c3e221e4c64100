#ifndef QEL_STANDIN_REG_SET_H_
#define QEL_STANDIN_REG_SET_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/host_export.h"
#include "host/register.h"

namespace qel {
// A read or a write of one register. The command only points at the register.
class QEL_STANDIN_EXPORT RegCommand {
 public:
  enum class Op { Read, Write };
  RegCommand(Op op, Register* reg);

  Register* reg() const { return target; }
  Op op() const { return operation; }
  // For example "write PMC_CFG @0x18 = 0x00100000".
  std::string to_str() const;

 private:
  Op operation;
  Register* target;
};

// A register set: an ordered list of register commands, applied as one task.
class QEL_STANDIN_EXPORT RegSet : public CfgTask {
 public:
  RegSet();
  explicit RegSet(const std::string& name);
  // A copy has a command list of its own whose commands point at the same register objects, so
  // a working copy reads into and writes from the registers of the set it was copied from.
  RegSet(const RegSet&);
  RegSet& operator=(const RegSet&);
  // A moved set keeps its commands' registers where they are, so its commands stay valid.
  RegSet(RegSet&&) noexcept;
  RegSet& operator=(RegSet&&) noexcept;
  ~RegSet() override;

  std::string typeName() override;
  // A self-contained snapshot, which the caller owns: the set's name, description, attributes,
  // `valid` and commands, the commands pointing at copies of the registers they name (one copy
  // per register, however many commands name it), which the snapshot and its copies own. What
  // later happens to this set or its registers, their destruction included, leaves it unchanged.
  // A register is copied as a `Register`.
  CfgTask* clone() override;
  void print() override;
  std::string to_str() override;
  void updateMembers() override;

  // Reads every "register_set" child of `node`, in document order. Malformed entries are left
  // out and reported on stderr, one line each ("file:line: register \"R\" left out: why"), the
  // first 100 of one call only: then one line "file: N more entries left out" counts the rest,
  // so that one bad file cannot flood the host's log. When `sets` is not null the sets read are
  // appended to it too.
  static std::vector<RegSet> getRegSets(const pugi::xml_node& node, std::vector<RegSet>* sets);

  const std::string& name() const { return setName; }
  void clearCmds();
  // Appends a command of that very register object, not of a copy.
  void addRead(Register& reg);
  void addWrite(Register& reg);

  std::list<RegCommand> cmds;
  std::uint32_t valid = 1;

 private:
  std::string setName;
  // The registers the set's commands point at that nobody else holds (those read from XML, in
  // one block for all the sets read together, and a snapshot's copies), shared by every copy so
  // that their commands stay valid. The block never grows, so its registers never move.
  std::shared_ptr<std::vector<Register>> heldRegisters;
};

}  // namespace qel

#endif  // QEL_STANDIN_REG_SET_H_
