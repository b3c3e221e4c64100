/*
 * Collects what a check finds while the configuration is being read and turns it into the JSON
 * report. ScopedCheck makes one Findings active for the current thread, and readAttribute notes in
 * it which attributes were asked for. Between beginSource and sourceListed or sourceFailed,
 * problems go to the source just begun; at other times they go to the top-level file.
 * documentOpened has to come before a document's nodes are marked or reported, since lines and
 * node keys depend on its record. reportUnread then compares the marks with the tree and warns
 * about what nobody read.
 */
#include "util/findings.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "host/xml_parser.h"
#include "util/host_path.h"

namespace pmc_cfg_api {
namespace {
// Null while no check runs on this thread, in which case readAttribute just reads. The object is
// not owned; ScopedCheck sets and restores the pointer.
thread_local Findings* activeFindings = nullptr;

// What stands at a path, as far as a report needs to know.
enum class FileKind { missing, directory, regular, other, unknown };

// Asks the system itself, with the narrow path as it is: the path library would first decode it,
// which on Windows can fail for bytes outside the code page.
FileKind kindOf(const std::string& path, std::string& reason) {
#if defined(_WIN32)
  struct _stat64 status {};
  const bool found = _stat64(path.c_str(), &status) == 0;
  // errno is taken right after the call, before anything else can change it.
  const int error = found ? 0 : errno;
  const bool directory = found && (status.st_mode & _S_IFMT) == _S_IFDIR;
  const bool regular = found && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status {};
  const bool found = ::stat(path.c_str(), &status) == 0;
  const int error = found ? 0 : errno;
  const bool directory = found && S_ISDIR(status.st_mode);
  const bool regular = found && S_ISREG(status.st_mode);
#endif
  if (!found) {
    // ENOTDIR means that a part of the path before the last is no directory, so nothing can stand
    // there. Only the unknown answer fills in the reason.
    if (error == ENOENT || error == ENOTDIR) return FileKind::missing;
    reason = std::generic_category().message(error);
    return FileKind::unknown;
  }
  if (directory) return FileKind::directory;
  return regular ? FileKind::regular : FileKind::other;
}

// Reads the whole file at `path` (already readable) into `text`; false when it cannot.
bool readText(const std::string& path, std::string& text) {
  // Binary mode keeps carriage returns, so that positions in this text agree with the byte offsets
  // that the XML parser gives.
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

std::vector<std::size_t> findLineStarts(const std::string& text) {
  // The first line starts at 0 even in an empty text. "a\nb\n" gives 0, 2 and 4, the last being
  // the empty line after the final newline.
  std::vector<std::size_t> starts{0};
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    starts.push_back(at + 1);
  }
  return starts;
}

// The line, from 1, of the byte at `offset` in a text whose lines start at `starts`.
std::size_t lineAt(const std::vector<std::size_t>& starts, std::ptrdiff_t offset) {
  if (offset < 0 || starts.empty()) return 0;
  const auto next =
      std::upper_bound(starts.begin(), starts.end(), static_cast<std::size_t>(offset));
  return static_cast<std::size_t>(next - starts.begin());
}

// Markup of another namespace, which no reader here looks at on purpose.
bool isForeign(const std::string& name) {
  return name.find(':') != std::string::npos || name == "xmlns";
}

std::string lowerCase(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast for bytes from 0x80
  // up.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The number of single-character edits that turn `from` into `to`.
std::size_t editDistance(const std::string& from, const std::string& to) {
  // One row of the edit distance table is enough: after round i, row[j] is the distance from the
  // first i characters of `from` to the first j of `to`. The starting row is for an empty `from`,
  // where j insertions are needed.
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    // Holds the previous round's value at j - 1, which row[j - 1] has already lost by the time it
    // is needed.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t above = row[j];
      // The cheapest of deleting a character, inserting one, and replacing one, which costs
      // nothing when the two are equal. "mod" to "mode" ends at 1.
      row[j] =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

// " (did you mean "X"?)" for the name asked of `element` that it lacks and that `written` most
// likely misspells, or the empty text.
std::string suggestion(const pugi::xml_node& element, const std::string& written,
                       const std::set<std::string>* askedNames) {
  if (askedNames == nullptr) return "";
  std::string best;
  std::size_t bestDistance = 3;  // more edits than two make a different word
  for (const std::string& name : *askedNames) {
    // A name that the element does carry was not misspelt, so it is no candidate.
    if (element.attribute(name.c_str())) continue;
    // A difference in case alone counts as 0, so "CONFIGPATH" still finds "configPath", although
    // it is seven edits away.
    const std::size_t distance =
        lowerCase(name) == lowerCase(written) ? 0 : editDistance(written, name);
    // The strict comparison keeps the first name in the set's order when two are equally near.
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best.empty() ? "" : " (did you mean \"" + best + "\"?)";
}

}  // namespace

Findings* Findings::active() { return activeFindings; }

void Findings::setTopLevelFile(const std::string& name, const std::string& path, bool byLookup) {
  topName = name;
  topFile = toNativeSeparators(path);
  // An empty path after a lookup means that the name was not found. It is reported here, and
  // topReported keeps fileNotOpened from reporting it a second time.
  if (byLookup && path.empty()) {
    add(Level::error, "", 0, "top-level file \"" + name + "\" not found", name);
    topReported = true;
  }
}

void Findings::beginSource(const pugi::xml_node& element, const std::string& configPath) {
  Source source;
  source.configPath = configPath;
  // The line in the top-level file where the source is listed; it is 0 unless documentOpened has
  // recorded that file.
  source.listedLine = lineOf(element);
  sources.push_back(std::move(source));
  inSource = true;
}

void Findings::nameSource(const std::string& name) {
  if (Source* source = current()) source->name = name;
}

void Findings::sourceFileNotFound() {
  Source* source = current();
  if (source == nullptr) return;
  // Set before either report, so that a later fileNotOpened for this source stays silent.
  source->fileReported = true;
  if (source->configPath.empty()) {
    addAtListing(Level::error, "trace_source has no \"configPath\"");
    return;
  }
  add(Level::error, topFile, source->listedLine, "file \"" + source->configPath + "\" not found",
      source->configPath);
}

void Findings::sourceListed(int answering, int position) {
  Source* source = current();
  if (source == nullptr) return;
  source->position = position;
  // `answering` is the position of the source that requests for this name reach. If sources at
  // positions 0 and 1 share a name, the second comes with answering 0 and position 1 and gets a
  // warning naming the first one's line.
  if (answering != position) {
    for (const Source& earlier : sources) {
      if (earlier.position != answering) continue;
      addAtListing(Level::warning, "instance name \"" + source->name +
                                       "\" is taken by the source on line " +
                                       std::to_string(earlier.listedLine) +
                                       ", so this source never answers: requests reach that one");
      break;
    }
  }
  // Closed only now, so that the warning above still lands in this source.
  inSource = false;
}

void Findings::sourceFailed() {
  Source* source = current();
  if (source == nullptr) return;
  // The general message is added only when no error explains the failure yet; warnings alone do
  // not count as an explanation.
  const bool explained = std::any_of(source->problems.begin(), source->problems.end(),
                                     [](const CheckProblem& problem) { return problem.error; });
  if (!explained) {
    addAtListing(Level::error, "source \"" + source->name + "\" failed to initialise");
  }
  inSource = false;
}

void Findings::topLevelFailed() {
  // An error in a source counts as an explanation too, since hasErrors looks at both the sources
  // and the top level.
  if (!hasErrors()) add(Level::error, topFile, 0, "the top-level file failed to initialise");
}

void Findings::documentOpened(const pugi::xml_node& node, const std::string& path) {
  Document document;
  // Memory freed with one document may be reused by the next, so node addresses alone could match
  // old marks. A new serial for each document keeps their keys apart.
  document.serial = ++documentsOpened;
  document.path = toNativeSeparators(path);
  // Without its text the document's lines stay unknown; what is found is still reported.
  if (readText(document.path, document.text)) document.lineStarts = findLineStarts(document.text);
  // Has to precede the move below, which empties the document's path. A further document opened
  // for the same source replaces the file shown for it.
  if (Source* source = current()) source->file = document.path;
  // The root's address is the key, and a document opened at a reused address replaces the old
  // entry.
  documents[node.root().internal_object()] = std::move(document);
}

void Findings::fileNotOpened(const std::string& path) {
  Source* source = current();
  // One report for each missing file: an earlier one, from a failed lookup or from here, ends the
  // matter.
  if (source != nullptr ? source->fileReported : topReported) return;
  if (source != nullptr) {
    source->fileReported = true;
  } else {
    topReported = true;
  }
  const std::string readable = toNativeSeparators(path);
  const std::string what = source != nullptr ? "file \"" + source->configPath + "\""
                                             : "top-level file \"" + topName + "\"";
  // A file that cannot be opened holds no problem; the source's element that names it does.
  const auto report = [&](const std::string& text) {
    if (source != nullptr) {
      addAtListing(Level::error, text);
    } else {
      add(Level::error, "", 0, text);
    }
  };
  if (source != nullptr && source->configPath.empty()) {
    report("trace_source has no \"configPath\"");
    return;
  }
  std::string reason;
  // The kind is settled before the file is read, because opening a pipe as a stream could block.
  const FileKind kind = kindOf(readable, reason);
  if (kind == FileKind::missing) {
    report(what + " not found (tried " + readable + ")");
    return;
  }
  // From here on something stands at the path, so the source shows it as its file; a missing one
  // leaves the field as it was.
  if (source != nullptr) source->file = readable;
  if (kind == FileKind::unknown) {
    report(what + " cannot be read (" + readable + ": " + reason + ")");
    return;
  }
  if (kind == FileKind::directory) {
    report(what + " cannot be read: " + readable + " is a directory");
    return;
  }
  if (kind == FileKind::other) {
    report(what + " cannot be read: " + readable + " is not a regular file");
    return;
  }
  std::string text;
  if (!readText(readable, text)) {
    report(what + " cannot be read (" + readable + ")");
    return;
  }
  // The host's parser gives no reason, so the text is parsed once more, as the host parses it.
  pugi::xml_document document;
  const pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), pugi::parse_default);
  if (!result) {
    // Unlike the other reports here, this one points into the file itself, at the line where
    // parsing stopped.
    add(Level::error, readable, lineAt(findLineStarts(text), result.offset),
        std::string("XML does not parse: ") + result.description());
    return;
  }
  // Reached when this second reading and parsing succeed, so no cause is left to name.
  report(what + " cannot be opened (" + readable + ")");
}

void Findings::error(const pugi::xml_node& node, const std::string& text,
                     const std::string& lookup) {
  addAt(Level::error, node, text, lookup);
}

void Findings::warning(const pugi::xml_node& node, const std::string& text) {
  addAt(Level::warning, node, text);
}

void Findings::sourceError(const std::string& text) { addAtListing(Level::error, text); }

void Findings::setMode(const char* mode) {
  if (Source* source = current()) source->mode = mode;
}

void Findings::addRegister(CheckedRegister entry) {
  if (Source* source = current()) source->registers.push_back(std::move(entry));
}

void Findings::setScript(const std::string& path) {
  if (Source* source = current()) source->script = path;
}

void Findings::markRead(const pugi::xml_node& element, const char* attribute) {
  // The name is kept whether or not the element has it, which is what lets suggestion offer the
  // names that are lacking. The entry also marks the element as read.
  asked[keyOf(element)].insert(attribute);
}

// reportUnread passes over a marked element with everything below it, so a problem already told is
// not followed by warnings about its content.
void Findings::markReported(const pugi::xml_node& element) { reported.insert(keyOf(element)); }

void Findings::reportUnread(const pugi::xml_node& root, bool rootAttributes,
                            const char* hostChildren) {
  reportUnreadBelow(root, rootAttributes, hostChildren);
}

void Findings::reportUnreadBelow(const pugi::xml_node& element, bool attributes,
                                 const char* hostChildren) {
  const auto askedHere = asked.find(keyOf(element));
  // Stays null for an element of which no attribute was asked: all its attributes except the
  // foreign ones are then reported, without suggestions.
  const std::set<std::string>* askedNames = askedHere != asked.end() ? &askedHere->second : nullptr;
  const std::string elementName = element.name();
  if (attributes) {
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      const std::string name = attribute.name();
      if (isForeign(name) || (askedNames != nullptr && askedNames->count(name) != 0)) continue;
      addAt(Level::warning, element,
            "attribute \"" + name + "\" of \"" + elementName + "\" is ignored" +
                suggestion(element, name, askedNames));
    }
  }
  for (const pugi::xml_node& child : element.children()) {
    // pugixml's default parsing makes no node of text that is only white space, so indentation
    // between elements raises no warning.
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      addAt(Level::warning, child, "text in \"" + elementName + "\" is ignored");
      continue;
    }
    if (child.type() != pugi::node_element) continue;
    const std::string name = child.name();
    // The exempt child name holds only directly below the root, as the recursion passes null for
    // it.
    if (isForeign(name) || (hostChildren != nullptr && name == hostChildren)) continue;
    if (reported.count(keyOf(child)) != 0) continue;
    // An element counts as read once an attribute of it was asked for. One that nobody asked gets
    // a single warning for its whole subtree. A reader that uses an element without reading
    // attributes must therefore mark it some other way.
    if (asked.count(keyOf(child)) == 0) {
      addAt(Level::warning, child, "element \"" + name + "\" is ignored");
      continue;
    }
    reportUnreadBelow(child, true, nullptr);
  }
}

bool Findings::hasErrors() const {
  const auto isError = [](const CheckProblem& problem) { return problem.error; };
  if (std::any_of(topProblems.begin(), topProblems.end(), isError)) return true;
  return std::any_of(sources.begin(), sources.end(), [&](const Source& source) {
    return std::any_of(source.problems.begin(), source.problems.end(), isError);
  });
}

std::string Findings::toJson() const {
  CheckFindings findings{topFile, {}, topProblems};
  // The copy keeps the part of each source that the report's type has and leaves the bookkeeping,
  // such as position and listed line, behind.
  findings.sources.assign(sources.begin(), sources.end());  // what the report shows of each
  return writeCheckReport(findings);
}

void Findings::add(Level level, const std::string& file, std::size_t line, const std::string& text,
                   const std::string& lookup) {
  CheckProblem problem{level == Level::error, file, line, text, lookup};
  if (Source* source = current()) {
    source->problems.push_back(std::move(problem));
  } else {
    topProblems.push_back(std::move(problem));
  }
}

void Findings::addAt(Level level, const pugi::xml_node& node, const std::string& text,
                     const std::string& lookup) {
  const Document* document = documentOf(node);
  add(level, document != nullptr ? document->path : std::string(), lineOf(node), text, lookup);
}

void Findings::addAtListing(Level level, const std::string& text) {
  const Source* source = current();
  // Blames the source's element in the top-level file rather than the source's own file; with no
  // source open the line is 0.
  add(level, topFile, source != nullptr ? source->listedLine : 0, text);
}

const Findings::Document* Findings::documentOf(const pugi::xml_node& node) const {
  const auto found = documents.find(node.root().internal_object());
  return found != documents.end() ? &found->second : nullptr;
}

std::size_t Findings::lineOf(const pugi::xml_node& node) const {
  const Document* document = documentOf(node);
  if (document == nullptr) return 0;
  std::ptrdiff_t offset = node.offset_debug();
  if (node.type() == pugi::node_pcdata && offset >= 0) {
    // Text starts where the markup before it ends; the line is that of its first visible byte.
    const std::string& text = document->text;
    const std::size_t visible = text.find_first_not_of(" \t\r\n", static_cast<std::size_t>(offset));
    if (visible != std::string::npos) offset = static_cast<std::ptrdiff_t>(visible);
  }
  // offset_debug gives -1 when the position is not known, which lineAt turns into 0.
  return lineAt(document->lineStarts, offset);
}

Findings::NodeKey Findings::keyOf(const pugi::xml_node& node) const {
  const Document* document = documentOf(node);
  // Marks made before documentOpened carry serial 0 and no longer match once the document has its
  // own, so the order matters.
  return NodeKey(document != nullptr ? document->serial : 0, node.internal_object());
}

// The result names the source begun last; ask again after beginSource instead of keeping the
// pointer.
Findings::Source* Findings::current() { return inSource ? &sources.back() : nullptr; }

// The former collector is remembered, so checks can nest. They must end in reverse order and on
// the thread where they began.
ScopedCheck::ScopedCheck(Findings& findings) : previous(activeFindings) {
  activeFindings = &findings;
}

ScopedCheck::~ScopedCheck() { activeFindings = previous; }

std::string readAttribute(const pugi::xml_node& element, const char* name) {
  // Recorded before the read and whatever it returns, so configuration readers should fetch
  // attributes through here: one read directly from the host's parser would be reported as
  // ignored.
  if (Findings* findings = activeFindings) findings->markRead(element, name);
  return qel::XmlParser::getAttribute(element, name);
}
}  // namespace pmc_cfg_api
