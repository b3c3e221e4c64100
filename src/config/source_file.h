#ifndef PMC_CFG_API_SRC_CONFIG_SOURCE_FILE_H_
#define PMC_CFG_API_SRC_CONFIG_SOURCE_FILE_H_

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "config/file_diagnostics.h"
#include "config/register_sets.h"
#include "pmc/source_rules.h"

namespace pmc_cfg_api::config {
// A "script" element of a source's file.
struct ScriptEntry {
  ScriptAttributes attributes;
  Range at;
  Range nameAt, enableAt, disableAt;  // of the three values (the element's where one is missing)
};

// A "config" element of a source's file.
struct SettingEntry {
  std::string name;
  std::string value;
  bool hasName = false;
  bool hasValue = false;
  Range at;
  Range nameAt;  // of the "name" value, or of the element without one
  Range valueAt;
};

// What a source's file says, in plain values: the top element, its "name", the register sets
// as the host reads them, the script elements and the settings, each where it stands.
struct SourceFile {
  bool topIsSource = false;  // the top element is "trace_source"
  bool contentRead = false;  // it is, or most likely means it, and what it holds was read
  bool hasName = false;
  std::string name;
  Range at;      // of the top element
  Range nameAt;  // of the "name" value, or of the top element without one
  RegisterSets registerSets;
  std::vector<ScriptEntry> scripts;
  std::vector<SettingEntry> settings;
  int wrongTop = -1;  // the place of the diagnostic of a wrong top element, or -1

  bool registerMode() const { return registerSets.sets != 0; }
};

// Reads the parsed file `diagnostics.file()` into plain values, reporting what the reading
// itself finds: a top element that is not "trace_source", the register-set entries the host
// leaves out, and every element, attribute and text that nothing reads. A wrong top element
// that most likely misspells "trace_source" is read through all the same, for what else is
// wrong in the file.
SourceFile readSourceFile(FileDiagnostics& diagnostics);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_SOURCE_FILE_H_
