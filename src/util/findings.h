#ifndef PMC_CFG_API_SRC_UTIL_FINDINGS_H_
#define PMC_CFG_API_SRC_UTIL_FINDINGS_H_

#include <cstddef>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/check_report.h"

namespace pmc_cfg_api {
// What a check of the configuration files found, gathered while the plug-in's own reading code
// runs: errors (initialisation fails, or a source would produce nothing) and warnings (it
// succeeds, but the file almost certainly says something other than was meant), each with the
// file and line where it stands, grouped by the source it belongs to.
//
// A check makes one collector active on its thread for its duration (ScopedCheck). The reading
// code asks `Findings::active()` where it decides something and reports there; with no check
// running that costs one null test at each failure point, and at each file opened and attribute
// read. Attribute reads go through readAttribute, which marks what was read, so that what nothing
// read can be reported as ignored afterwards. Used by one thread: the one whose check it is.
//
// File paths are kept as the host reads them: '\' separates on every platform, so on POSIX every
// '\' of a path the plug-in opened is written as '/'.
class Findings {
 public:
  enum class Level { error, warning };

  // A source as the check found it, with what the collector needs to place its problems.
  struct Source : CheckedSource {
    std::string configPath;      // as the top-level file gives it
    std::size_t listedLine = 0;  // of its element in the top-level file
    bool fileReported = false;   // its file's absence is reported already
    int position = -1;           // among the sources the API object keeps, or -1
  };

  Findings() = default;
  Findings(const Findings&) = delete;  // ScopedCheck points at it
  Findings& operator=(const Findings&) = delete;

  // The collector of the check running on this thread, or null.
  static Findings* active();

  // The top-level file: `name` as the host named it, `path` where initialisation opens it. In
  // collateral mode (`byLookup`) an empty `path` means that the lookup found nothing, which is
  // reported with `name`.
  void setTopLevelFile(const std::string& name, const std::string& path, bool byLookup);

  // A source of the top-level file, listed by `element` with its "configPath", from here until
  // sourceListed or sourceFailed. Problems reported meanwhile are the source's.
  void beginSource(const pugi::xml_node& element, const std::string& configPath);
  void nameSource(const std::string& name);
  // The collateral lookup found no file for the source's "configPath".
  void sourceFileNotFound();
  // The source joined the API object's list at `position`; `answering` is the position of the
  // source that requests for its name reach. Ends the source.
  void sourceListed(int answering, int position);
  // The source failed to initialise; when nothing said why, a plain error does. Ends the source.
  void sourceFailed();

  // A document was opened from `path`; `node` is any node of it. Its text is read once, for the
  // line numbers of its nodes. Opened while a source is being read, it is that source's file.
  void documentOpened(const pugi::xml_node& node, const std::string& path);
  // The host could not open `path`: says whether it is missing, not a file, unreadable, or not
  // XML (with pugixml's reason and line).
  void fileNotOpened(const std::string& path);

  // A problem at `node`, which must belong to a document named to documentOpened.
  void error(const pugi::xml_node& node, const std::string& text, const std::string& lookup = "");
  void warning(const pugi::xml_node& node, const std::string& text);
  // An error at the current source's element in the top-level file.
  void sourceError(const std::string& text);

  // What the current source turned out to be.
  void setMode(const char* mode);
  void addRegister(CheckedRegister entry);
  void setScript(const std::string& path);

  // `attribute` of `element` was asked for (whether it is there or not); so was the element.
  void markRead(const pugi::xml_node& element, const char* attribute);
  // `element` and all below it have been reported already, and are not reported as ignored.
  void markReported(const pugi::xml_node& element);
  // Reports as warnings every element, attribute and text below `root` that nothing read or
  // reported. Names of another namespace (with a ':') are never reported, nor `root`'s children
  // named `hostChildren` (unless null), which the host reads. `rootAttributes`: whether `root`'s
  // own attributes are checked too. Only elements that were read are descended into, so the walk
  // goes no deeper than the reading did.
  void reportUnread(const pugi::xml_node& root, bool rootAttributes, const char* hostChildren);

  // The top-level file failed to initialise; when nothing said why, a plain error does.
  void topLevelFailed();
  bool hasErrors() const;
  // The line of `node` in its file, from 1; 0 when unknown.
  std::size_t lineOf(const pugi::xml_node& node) const;
  // The findings as one compact JSON text, as writeCheckReport writes them.
  std::string toJson() const;

 private:
  struct Document {
    unsigned serial = 0;  // tells a document from an earlier one at the same address
    std::string path;
    std::string text;  // empty when it could not be read again
    std::vector<std::size_t> lineStarts;
  };

  void add(Level level, const std::string& file, std::size_t line, const std::string& text,
           const std::string& lookup = "");
  void addAt(Level level, const pugi::xml_node& node, const std::string& text,
             const std::string& lookup = "");
  void addAtListing(Level level, const std::string& text);
  const Document* documentOf(const pugi::xml_node& node) const;
  // A node of one opened document: a node of a document opened later at the same address is
  // another.
  using NodeKey = std::pair<unsigned, const void*>;
  NodeKey keyOf(const pugi::xml_node& node) const;
  void reportUnreadBelow(const pugi::xml_node& element, bool attributes, const char* hostChildren);
  Source* current();

  std::string topName;
  std::string topFile;
  bool topReported = false;  // the top-level file's absence is reported already
  std::vector<CheckProblem> topProblems;
  std::vector<Source> sources;
  bool inSource = false;
  unsigned documentsOpened = 0;
  std::map<const void*, Document> documents;       // by the document's root
  std::map<NodeKey, std::set<std::string>> asked;  // attribute names asked, by element
  std::set<NodeKey> reported;                      // elements reported already
};

// Makes `findings` the active collector of this thread for the life of the object; the one that
// was active before comes back afterwards.
class ScopedCheck {
 public:
  explicit ScopedCheck(Findings& findings);
  ~ScopedCheck();
  ScopedCheck(const ScopedCheck&) = delete;
  ScopedCheck& operator=(const ScopedCheck&) = delete;

 private:
  Findings* previous;
};

// The value of `element`'s attribute `name`, read through the host's parser (the empty text when
// it is missing). While a check runs, the read is marked, so that the attribute counts as read.
std::string readAttribute(const pugi::xml_node& element, const char* name);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_FINDINGS_H_
