#ifndef PMC_CFG_API_SRC_CONFIG_FILE_DIAGNOSTICS_H_
#define PMC_CFG_API_SRC_CONFIG_FILE_DIAGNOSTICS_H_

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "config/diagnostic.h"
#include "config/format.h"
#include "config/xml_file.h"

namespace pmc_cfg_api::config {
// The diagnostics of one file as its reading finds them, each placed where the file holds what
// it concerns, and what every format shares: the attributes, elements and text that no reader
// looks at, each with the name it most likely misspells.
class FileDiagnostics {
 public:
  // `shownPath` is the file as reports name it; the diagnostics go to `into`, bounded by `log`.
  // All four outlive the object.
  FileDiagnostics(const XmlFile& file, const std::string& shownPath, DiagnosticLog& log,
                  std::vector<Diagnostic>& into);

  const XmlFile& file() const { return xml; }
  const std::string& path() const { return shownPath; }

  // Adds a diagnostic of `kind` at `range`; `names` are the suggestions for the text `written`
  // that stands there: each of them the text offers, and one, when there is only one, becomes
  // the diagnostic's suggestion, with the edit that puts it in place of `range` when the file
  // holds `written` there. Answers the diagnostic's place in `into`, or -1 when the log's cap
  // dropped it.
  int add(DiagnosticKind kind, const Range& range, const std::string& text,
          const std::vector<std::string>& names = {}, std::string_view written = {});
  // As above, at `node`, placed only when the log keeps it; a suggestion for an element's name
  // renames the element: its edits replace the name of its start tag and of its end tag.
  int add(DiagnosticKind kind, const pugi::xml_node& node, const std::string& text,
          const std::vector<std::string>& names = {}, std::string_view written = {});
  // As above, at the value of `attribute`; past the cap nothing is placed.
  int addAtValue(DiagnosticKind kind, const pugi::xml_attribute& attribute, const std::string& text,
                 const std::vector<std::string>& names = {}) {
    if (!keeps(kind)) {
      skip(kind);
      return -1;
    }
    return add(kind, xml.valueAt(attribute), text, names, attribute.value());
  }
  // The diagnostic at `place`, as add answered it.
  Diagnostic& entry(int place) { return into[static_cast<std::size_t>(place)]; }

  // Whether a diagnostic of `kind` would be kept, so that a caller can skip composing it; one it
  // skips it counts with skip.
  bool keeps(DiagnosticKind kind) const { return log.keeps(shownPath, kind); }
  void skip(DiagnosticKind kind) { log.admit(shownPath, kind); }

  // Reports the attributes of `element` that `format` lacks (but those of other namespaces),
  // and those whose value a "&#0;" cuts short.
  void checkAttributes(const ElementFormat& format, const pugi::xml_node& element);
  // Reports `child`, an element `parent` may not hold, as ignored; answers the one element of
  // `formats` that it most likely misspells, or null.
  const ElementFormat* ignoreElement(const ElementFormat& parent, const FileFormat& formats,
                                     const pugi::xml_node& child);
  // Reports the text of `child`, a text node of `parent`, as ignored.
  void ignoreText(const pugi::xml_node& parent, const pugi::xml_node& child);
  // Checks `element`'s attributes and content against `format`, reporting what is ignored,
  // for an element whose content no reader takes apart further.
  void checkLeaf(const ElementFormat& format, const pugi::xml_node& element);

 private:
  const XmlFile& xml;
  const std::string& shownPath;
  DiagnosticLog& log;
  std::vector<Diagnostic>& into;
};

// Adds a diagnostic of `kind` in `file` at `range` to `into`, as FileDiagnostics::add does, but
// with no edit: where the file's text is not at hand.
int addDiagnostic(DiagnosticLog& log, std::vector<Diagnostic>& into, DiagnosticKind kind,
                  const std::string& file, const Range& range, const std::string& text,
                  const std::vector<std::string>& names = {}, std::string_view written = {});

// Whether `node` is text (plain or CDATA).
bool isText(const pugi::xml_node& node);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_FILE_DIAGNOSTICS_H_
