#ifndef PMC_CFG_API_SRC_CONFIG_SOURCE_CHECKS_H_
#define PMC_CFG_API_SRC_CONFIG_SOURCE_CHECKS_H_

#include <string>

#include "config/file_diagnostics.h"
#include "config/open_texts.h"
#include "config/source_file.h"

namespace pmc_cfg_api::config {
// What a PMC source would become of its file.
struct SourceVerdict {
  std::string mode;    // "register", "script", or empty when it has neither
  std::string script;  // the script file found and usable, or empty
  bool fails = false;  // initialisation fails on the script (or its lack)
  int stop = -1;       // the place of the error it stops at, or -1 when the cap left it out
};

// Decides on what `source` says, as the PMC source's initialisation would, and reports every
// decision against it: the mode; in script mode the script used, the ones skipped or never used,
// whether the lookup finds it and whether Python can take its names; in register mode the
// scripts never read and the enable fields that no configuration can set; in both modes the
// settings that are ignored, lack a value or are overridden.
// The script in use is read from `texts` where they hold it, and they may be null.
SourceVerdict checkSource(const SourceFile& source, FileDiagnostics& diagnostics,
                          const OpenTexts* texts = nullptr);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_SOURCE_CHECKS_H_
