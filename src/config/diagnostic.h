#ifndef PMC_CFG_API_SRC_CONFIG_DIAGNOSTIC_H_
#define PMC_CFG_API_SRC_CONFIG_DIAGNOSTIC_H_

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "report/check_report.h"
#include "report/positions.h"
#include "report/rules.h"

namespace pmc_cfg_api::config {
// Every kind of problem the reading of the configuration files can find: the rules of
// report/rules.inc, whose rows give each kind's code, level and texts. An error means that
// initialisation fails or that a source would produce nothing; a warning, that it succeeds
// although the file almost certainly says something other than was meant. The reader never
// finds RuleKind::checkUnavailable, which the harness reports when the check cannot run.
using DiagnosticKind = RuleKind;

// Whether the kind is an error.
bool isError(DiagnosticKind kind);
// The kind's stable rule code, such as "PMC101", by which it is looked up and silenced.
const char* ruleCode(DiagnosticKind kind);

// One problem: where it stands (file, line and column from 1, 0 when unknown), what it is, and
// the name it most likely meant where there is exactly one, which would replace the text
// `replaces` that stands at the position. `lookup` is the name a collateral
// lookup did not find; `stops` marks the error at which initialisation stops. `range` is what
// it concerns (`line` and `column` are its start), and `fix` the edits that put the suggestion
// in place, made where the file's text was at hand: one, or for a renamed element two, its start
// and its end tag's name; none when the fix is not sure.
struct Diagnostic {
  DiagnosticKind kind = DiagnosticKind::fileNotFound;
  std::string file;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string text;
  std::string suggestion;
  std::string replaces;  // the text of the file that `suggestion` would replace
  std::string lookup;
  bool stops = false;
  Range range;
  std::vector<Edit> fix;
  std::string elementPath;  // CheckProblem::elementPath
};

CheckProblem toCheckProblem(const Diagnostic& diagnostic);

// The diagnostics of one check, in the order they were found, bounded: of each kind at most
// `limit` per file, the rest counted into one closing diagnostic per file and kind.
class DiagnosticLog {
 public:
  static constexpr std::size_t limit = 100;

  // Whether a diagnostic of `kind` in `file` would still be kept, so that a caller can skip
  // composing one that would not.
  bool keeps(const std::string& file, DiagnosticKind kind) const;
  // Counts a diagnostic of `kind` in `file`; answers whether it is kept.
  bool admit(const std::string& file, DiagnosticKind kind);
  // One diagnostic per file and kind whose cap was passed: "N more problems of this kind".
  // `place` receives each of them.
  template <typename Place>
  void addCounts(Place place) const {
    for (const auto& [key, count] : counts) {
      if (count <= limit) continue;
      Diagnostic more;
      more.kind = key.second;
      more.file = key.first;
      const std::size_t rest = count - limit;
      more.text = std::to_string(rest) + " more " + (rest == 1 ? "problem" : "problems") +
                  " of this kind in this file";
      place(std::move(more));
    }
  }

 private:
  std::map<std::pair<std::string, DiagnosticKind>, std::size_t> counts;
};
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_DIAGNOSTIC_H_
