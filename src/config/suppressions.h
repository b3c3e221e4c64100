#ifndef PMC_CFG_API_SRC_CONFIG_SUPPRESSIONS_H_
#define PMC_CFG_API_SRC_CONFIG_SUPPRESSIONS_H_

#include <cstddef>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "config/diagnostic.h"
#include "config/xml_file.h"
#include "report/check_report.h"

namespace pmc_cfg_api::config {
// What one parsed XML file says of its findings beyond the findings themselves: while it is open,
// where each element stands, for the element path of a finding; and, kept after it closes, the
// inline suppressions of its comments,
//
//   <!-- pmc-check: disable=PMC702,text-ignored; the reason -->
//
// each covering the element right after it (only blanks and other comments between) with all
// it holds, or the whole file when that element is the top one. A suppression names rules by
// code or readable name; it silences warnings and notes, never errors.
class FileScope {
 public:
  // Reads the elements and the comments of `file`, which parsed; the object points into the
  // file's document until release.
  explicit FileScope(const XmlFile& file);

  // Whether `file` may hold a suppression comment: a quick look at its text, so that a file
  // without one and without findings costs no more than that look.
  static bool mayHoldSuppressions(const XmlFile& file);
  bool hasSuppressions() const { return !suppressions.empty(); }

  // The path of the innermost element that holds `range` ("trace_source/register_set[@name=
  // 'PMC_MMIO']/register[@name='PMC_CFG']"); empty for a range of no place or outside any, and
  // once the scope is released.
  std::string elementPathAt(const Range& range) const;
  // The path of the top element: its name.
  const std::string& rootPath() const { return topPath; }
  // Lets go of the file's document, before it closes; what suppress and report need stays.
  void release();

  // Marks `problem`, a finding of this file, suppressed when it is no error and a suppression
  // covers it, with the reason of the innermost one; answers whether one did.
  bool suppress(CheckProblem& problem);

  // The reports of the file's suppressions: those that cannot be read, name an unknown rule or
  // one that cannot be suppressed, or silenced nothing of what suppress saw. Each stands at its
  // comment, with the path of the element it covers, and counts in `log` as any diagnostic of
  // `shownPath` does.
  std::vector<CheckProblem> report(const std::string& shownPath, DiagnosticLog& log) const;

 private:
  // One rule a suppression names, as written, and what it silenced.
  struct Named {
    std::string written;
    const Rule* rule = nullptr;
    bool used = false;
  };
  // A problem of a suppression comment, found as it was read.
  struct Flaw {
    DiagnosticKind kind;
    std::string text;
    std::vector<std::string> names;  // the rules an unknown name most likely means
    std::string written;
  };
  struct Suppression {
    Range at;                // the whole comment
    bool covers = false;     // an element follows it
    bool wholeFile = false;  // that element is the top one
    std::size_t start = 0;   // what it covers: the element's bytes from its '<'
    std::size_t end = 0;
    std::string elementPath;  // of that element
    std::string reason;
    std::vector<Named> rules;
    std::vector<Flaw> flaws;
  };
  // Where an element stands: from its '<' up to where the next node outside it starts.
  struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    int parent = -1;
    int ordinal = 0;  // among the parent's element children
  };
  // How the element children of one element are named in a path, by their ordinals: by their
  // "name", or by their place among the like-named ones.
  struct ChildSteps {
    std::vector<bool> byName;
    std::vector<int> index;
  };

  void readElements(const XmlFile& file);
  void readSuppressions(const XmlFile& file);
  // The element whose start tag's name starts at `nameOffset`, or -1.
  int elementNamedAt(std::size_t nameOffset) const;
  std::string stepOf(int element) const;
  std::string pathOf(int element) const;

  std::vector<Span> spans;                  // in the file's order
  std::vector<pugi::xml_node> nodes;        // the elements of `spans`, until release
  mutable std::map<int, ChildSteps> steps;  // by parent, worked out when a path needs them
  std::string topPath;
  std::vector<Suppression> suppressions;
};

// Reads the text of a suppression comment (between "<!--" and "-->") when it is one, that is
// when it starts with "pmc-check:" after blanks: answers false for any other comment. `rules`
// receives the names of the rules, `reason` the text after ';', and `problem` why the comment
// cannot be read, or nothing when it can.
bool readSuppressionText(const std::string& comment, std::vector<std::string>& rules,
                         std::string& reason, std::string& problem);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_SUPPRESSIONS_H_
