#ifndef PMC_CFG_API_TOOLS_HOST_SIM_STEP_WRITES_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_STEP_WRITES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session_options.h"

namespace pmc_harness {
// One field of a written register: its place and its bits in the value written and before.
struct FieldWrite {
  std::string name;
  unsigned int lsb = 0;
  unsigned int width = 1;
  std::uint32_t value = 0;   // the field's bits of the value written, shifted down
  std::uint32_t before = 0;  // the same of the register before the write
};

// One register write of a register-set task.
struct RegisterWrite {
  std::string name;
  std::uint64_t offset = 0;
  std::uint32_t value = 0;         // what the task writes (its bits outside `mask` are kept)
  std::uint32_t mask = 0;          // the bits the write sets: 0xFFFFFFFF for a whole write
  std::uint32_t before = 0;        // the register on the simulated target before the write
  std::vector<FieldWrite> fields;  // in bit order, lowest first

  // The register as it stands after the write.
  std::uint32_t after() const { return (before & ~mask) | (value & mask); }
  // The bits the write changes.
  std::uint32_t changed() const { return before ^ after(); }
};

// One task of a step's configuration.
struct StepTask {
  enum class Kind { RegisterSet, Script, Message, Other };
  Kind kind = Kind::Other;
  std::string name;  // the set's or the message's name, or the type of another task
  std::string description;
  bool valid = true;                  // RegisterSet: false when the target refuses the set
  std::vector<RegisterWrite> writes;  // RegisterSet: its writes in order
  std::string script;                 // Script (a message of type python): the text the host runs
  std::string function;               // Script: the function the script calls, or empty
};

// What one source's configuration holds for one trace kind and one combination of its settings.
struct StepWrites {
  std::string source;
  int kind = 0;
  bool enabled = false;
  bool panelEnabled = false;
  std::string description;  // the source's configuration's description
  std::vector<StepTask> tasks;
};

// A source of the tree and the file it was read from.
struct TreeSource {
  std::string name;
  std::string file;
};

// What every step of every source of one tree writes.
struct TreeWrites {
  std::string topFile;  // as the check found it
  std::vector<TreeSource> sources;
  std::vector<StepWrites> steps;  // by source, then combination, then kind in sequence order
};

// Which steps to compute: a source by name, a kind, or all; and whether to name the files.
struct StepFilter {
  std::optional<std::string> source;
  std::optional<int> kind;
  // Whether `TreeWrites::topFile` and each source's file are filled in, which takes a check of
  // the files; otherwise they stay empty.
  bool withFiles = true;
};

// Runs the plug-in as the host does, on the simulated target of `options`: initialisation, then
// for each combination of (enabled, panelEnabled) in the order (0,0), (0,1), (1,0), (1,1) every
// source is updated to it by a request and each step of the trace sequence is asked for its
// configuration. The tasks are not handed to the target (a script task would run Python for
// every step): a register's value before a write is the one it has on a target where only that
// source ran, the start values (`options.registers`, else 0) with the source's earlier writes of
// the same combination that the target takes (a set that is not valid changes nothing). Answers
// false, with one line in `error`, when the plug-in cannot be started or initialised; `writes` is
// then left alone.
bool computeStepWrites(const SessionOptions& options, const EntryPoints& entryPoints,
                       const StepFilter& filter, TreeWrites& writes, std::string& error);

// The function a generated script calls: NAME of its last line "MODULE.NAME()", or empty.
std::string scriptFunction(const std::string& script);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_STEP_WRITES_H_
