#ifndef PMC_CFG_API_SRC_SOURCE_SHARED_REGISTER_SETS_H_
#define PMC_CFG_API_SRC_SOURCE_SHARED_REGISTER_SETS_H_

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/reg_set.h"

namespace pmc_cfg_api {
// The register sets read during one initialisation, by the file they came from, so that the
// sources that name one file read its register sets once: the host's reader runs once per file
// and reports that file's malformed entries once, however many sources name it. The sources are
// handed copies, whose commands point at the registers of the one reading; each source then
// makes its own copies of those registers, as it does of a reading of its own. Only the files
// that more than one source names are kept.
class SharedRegisterSets {
 public:
  // Counts the "trace_source" children of the top-level element `list` that name each
  // configPath. `list`'s document must outlive this object.
  explicit SharedRegisterSets(const pugi::xml_node& list);
  // Whether more than one source names `configPath`, so that its sets are worth keeping.
  bool namedMoreThanOnce(std::string_view configPath) const;
  // The file that the next source reads its register sets from, as that source opens it.
  void nextFile(const std::string& path) { file = path; }
  // The register sets of the "trace_source" element `node` of the file named last: read from
  // `node` the first time that file is asked for, copied from that reading after.
  std::vector<qel::RegSet> read(const pugi::xml_node& node);

 private:
  std::unordered_map<std::string_view, int> namings;  // the views point into `list`'s document
  std::string file;
  std::unordered_map<std::string, std::vector<qel::RegSet>> setsByFile;
};
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_SOURCE_SHARED_REGISTER_SETS_H_
