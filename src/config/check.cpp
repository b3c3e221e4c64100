#include "config/check.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/diagnostic.h"
#include "config/file_diagnostics.h"
#include "config/open_texts.h"
#include "config/similar_files.h"
#include "config/source_checks.h"
#include "config/source_file.h"
#include "config/suggestion.h"
#include "config/suppressions.h"
#include "config/xml_file.h"
#include "util/collateral_lookup.h"
#include "util/host_path.h"

namespace pmc_cfg_api::config {
namespace {
// A "trace_source" entry of the top-level file.
struct ListedSource {
  std::string instanceName;
  std::string configPath;
  Range at;
  Range configPathAt;  // of the "configPath" value, or of the element without one
};

// The error at which a source's initialisation stops: the first of those it fails on, in the
// order initialisation meets them, and its place among the source's problems (-1 when the cap
// left it out, or another source's problems hold it).
struct Stop {
  bool fails = false;
  int place = -1;

  void add(int at) {
    if (fails) return;
    fails = true;
    place = at;
  }
};

// What reading one source's file found, kept for every source that names it: as much as a later
// source needs, the rest being in the first source's entry of the report.
struct FileSummary {
  bool exists = false;  // something stands at the path
  bool parsed = false;
  bool topIsSource = false;
  bool hasName = false;
  std::string name;
  Range nameAt;
  int wrongTop = -1;  // the place of the report of a wrong top element, among the first's
  SourceVerdict verdict;
  std::size_t firstSource = 0;          // the first source that names the file
  std::set<std::string> namesReported;  // the source names its "name" was found wrong for
  std::string rootPath;                 // the element path of the top element
};

std::string folderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Why a file that is there cannot be read, as the end of a sentence about `what`.
std::string unreadable(const std::string& what, FileRead read, const std::string& path,
                       const std::string& reason) {
  switch (read) {
    case FileRead::directory:
      return what + " cannot be read: " + path + " is a directory";
    case FileRead::notRegular:
      return what + " cannot be read: " + path + " is not a regular file";
    default:
      return what + " cannot be read (" + path + ": " + reason + ")";
  }
}

std::vector<ListedSource> readSourceList(FileDiagnostics& diagnostics) {
  std::vector<ListedSource> listed;
  const XmlFile& file = diagnostics.file();
  const pugi::xml_node root = file.top();
  const FileFormat& format = sourceListFormat();
  const ElementFormat& entry = *format.element("trace_source");
  for (const pugi::xml_node& child : root.children()) {
    if (isText(child)) {
      diagnostics.ignoreText(root, child);
      continue;
    }
    if (child.type() != pugi::node_element || isForeignName(child.name())) continue;
    if (std::string_view(child.name()) != "trace_source") {
      diagnostics.ignoreElement(format.root(), format, child);
      continue;
    }
    diagnostics.checkLeaf(entry, child);
    const pugi::xml_attribute configPath = child.attribute("configPath");
    const Range at = file.at(child);
    listed.push_back({child.attribute("instanceName").value(), configPath.value(), at,
                      configPath ? file.valueAt(configPath) : at});
  }
  return listed;
}

// Whether `root`, the top element of the top-level file, is that of a source's own file: named
// trace_source and listing no trace_source, which initialisation reads as a list of no source.
bool isSourceFile(const pugi::xml_node& root) {
  if (std::string_view(root.name()) != "trace_source") return false;
  for (const pugi::xml_node& child : root.children()) {
    if (child.type() == pugi::node_element && std::string_view(child.name()) == "trace_source") {
      return false;
    }
  }
  return true;
}

// The check of one run: the top-level file, kept open while its sources are read, and what
// each source's file gave.
class Check {
 public:
  explicit Check(const CheckedFiles& files)
      : files(files), topShown(toNativeSeparators(files.topPath)) {
    if (files.texts != nullptr && !files.texts->empty()) openTexts = OpenTexts(*files.texts);
    findings.file = topShown;
  }

  CheckFindings run() {
    std::vector<Diagnostic> topProblems;
    if (files.byLookup && files.topPath.empty()) {
      Diagnostic missing;
      missing.kind = DiagnosticKind::fileNotFound;
      missing.text = "top-level file \"" + files.topName + "\" not found";
      missing.lookup = files.topName;
      missing.stops = true;
      topProblems.push_back(std::move(missing));
    } else if (openTop(topProblems)) {
      topOpen = true;
      FileDiagnostics list(top, topShown, log, topProblems);
      if (isSourceFile(top.top())) {
        list.add(DiagnosticKind::topIsSourceFile, top.top(),
                 "top-level file \"" + files.topName +
                     "\" is a source's file (its top element is trace_source), not a list of "
                     "sources");
      } else {
        const std::vector<ListedSource> listed = readSourceList(list);
        findings.sources.reserve(listed.size());
        summaries.reserve(listed.size());
        listedLines.reserve(listed.size());
        for (const ListedSource& source : listed) checkSource(source);
      }
    }
    for (const Diagnostic& diagnostic : topProblems) {
      findings.problems.push_back(toCheckProblem(diagnostic));
    }
    applyScopes();
    log.addCounts([&](Diagnostic more) { placeCount(std::move(more)); });
    return std::move(findings);
  }

 private:
  // Opens the top-level file; false, with the reason among `problems`, when it cannot be read.
  bool openTop(std::vector<Diagnostic>& problems) {
    const FileRead read = top.load(topShown, openTexts.find(topShown));
    const std::string what = "top-level file \"" + files.topName + "\"";
    Diagnostic problem;
    problem.stops = true;
    if (read == FileRead::missing) {
      problem.kind = DiagnosticKind::fileNotFound;
      problem.text = what + " not found (tried " + topShown + ")";
    } else if (read != FileRead::read) {
      problem.kind = DiagnosticKind::fileNotReadable;
      problem.text = unreadable(what, read, topShown, top.problem());
    } else if (!top.parsed()) {
      problem.kind = DiagnosticKind::xmlMalformed;
      problem.file = topShown;
      problem.line = top.problemAt().start.line;
      problem.column = top.problemAt().start.column;
      problem.range = top.problemAt();
      problem.text = "XML does not parse: " + top.problem();
    } else {
      return true;
    }
    problems.push_back(std::move(problem));
    return false;
  }

  void checkSource(const ListedSource& listed) {
    CheckedSource source;
    source.name = listed.instanceName.empty() ? "pmc" : listed.instanceName;
    std::vector<Diagnostic> problems;
    FileDiagnostics listing(top, topShown, log, problems);
    Stop stop;
    if (!files.hostApi) {
      stop.add(listing.add(DiagnosticKind::noHostApi, listed.at,
                           "no host API object was handed over "
                           "(setupSourceConfigApiDependency), so the source cannot "
                           "initialise"));
    }
    std::string path;
    if (resolve(listed, listing, path, stop)) readSourceFile(listed, path, source, problems, stop);
    if (stop.place >= 0) problems[static_cast<std::size_t>(stop.place)].stops = true;
    if (!stop.fails) noteListed(source.name, listed, listing);
    for (const Diagnostic& diagnostic : problems)
      source.problems.push_back(toCheckProblem(diagnostic));
    findings.sources.push_back(std::move(source));
  }

  // Finds the source's file as initialisation would; false, with the reason, when there is none.
  bool resolve(const ListedSource& listed, FileDiagnostics& listing, std::string& path,
               Stop& stop) {
    const std::string& configPath = listed.configPath;
    if (configPath.empty()) {
      stop.add(listing.add(DiagnosticKind::configPathMissing, listed.at,
                           "trace_source has no \"configPath\""));
      return false;
    }
    if (!files.byLookup) {
      path = toNativeSeparators(files.configDir + "\\" + configPath);
      return true;
    }
    const auto [found, first] = lookups.emplace(configPath, std::string());
    if (first) found->second = toNativeSeparators(locateCollateralFile(configPath));
    path = found->second;
    if (!path.empty()) return true;
    const int place =
        listing.add(DiagnosticKind::fileNotFound, listed.configPathAt,
                    "file \"" + configPath + "\" not found", similarNames(configPath), configPath);
    if (place >= 0) listing.entry(place).lookup = configPath;
    stop.add(place);
    return false;
  }

  std::vector<std::string> similarNames(const std::string& configPath) {
    const auto [found, first] = similar.emplace(configPath, std::vector<std::string>());
    if (first) found->second = similarFiles(folderOf(topShown), configPath);
    return found->second;
  }

  // Reads the source's file at `path` (once for every source that names it: a later source
  // hears only what concerns it alone, its name) and completes `source` from it.
  void readSourceFile(const ListedSource& listed, const std::string& path, CheckedSource& source,
                      std::vector<Diagnostic>& problems, Stop& stop) {
    const auto [entry, first] = summaries.emplace(path, FileSummary());
    FileSummary& summary = entry->second;
    if (first) {
      summary.firstSource = findings.sources.size();
      readFirst(listed, path, summary, source, problems, stop);
    } else {
      source.registers = findings.sources[summary.firstSource].registers;
    }
    if (summary.exists) source.file = path;
    if (!summary.parsed) {
      stop.add(-1);  // what the file lacks was said for the first source that names it
      return;
    }
    const bool nameWrong = summary.topIsSource && (!summary.hasName || summary.name != source.name);
    if (nameWrong && !summary.namesReported.insert(source.name).second) {
      stop.add(-1);  // said for the first source of this name
    } else if (nameWrong) {
      const std::string text =
          summary.hasName ? "trace_source is named \"" + summary.name + "\", but the source is \"" +
                                source.name + "\": the two must be equal"
                          : "trace_source has no \"name\"; it must be the source's name, \"" +
                                source.name + "\"";
      const int place =
          addDiagnostic(log, problems, DiagnosticKind::sourceNameWrong, path, summary.nameAt, text);
      if (place >= 0) problems[static_cast<std::size_t>(place)].elementPath = summary.rootPath;
      stop.add(place);
    }
    if (!summary.topIsSource) stop.add(first ? summary.wrongTop : -1);
    if (summary.verdict.fails) stop.add(first ? summary.verdict.stop : -1);
    source.mode = summary.verdict.mode;
    source.script = summary.verdict.script;
  }

  void readFirst(const ListedSource& listed, const std::string& path, FileSummary& summary,
                 CheckedSource& source, std::vector<Diagnostic>& problems, Stop& stop) {
    XmlFile file;
    const FileRead read = file.load(path, openTexts.find(path));
    summary.exists = read != FileRead::missing;
    const std::string what = "file \"" + listed.configPath + "\"";
    FileDiagnostics listing(top, topShown, log, problems);
    if (read == FileRead::missing) {
      stop.add(listing.add(DiagnosticKind::fileNotFound, listed.configPathAt,
                           what + " not found (tried " + path + ")",
                           similarNames(listed.configPath), listed.configPath));
      return;
    }
    if (read != FileRead::read) {
      stop.add(listing.add(DiagnosticKind::fileNotReadable, listed.at,
                           unreadable(what, read, path, file.problem())));
      return;
    }
    if (!file.parsed()) {
      stop.add(addDiagnostic(log, problems, DiagnosticKind::xmlMalformed, path, file.problemAt(),
                             "XML does not parse: " + file.problem()));
      return;
    }
    summary.parsed = true;
    FileDiagnostics diagnostics(file, path, log, problems);
    SourceFile content = config::readSourceFile(diagnostics);
    summary.verdict = config::checkSource(content, diagnostics, &openTexts);
    summary.topIsSource = content.topIsSource;
    summary.hasName = content.hasName;
    summary.name = std::move(content.name);
    summary.nameAt = content.nameAt;
    summary.wrongTop = content.wrongTop;
    if (content.registerMode()) source.registers = std::move(content.registerSets.registers);
    // The file closes here: its findings learn their elements' paths while it is open.
    summary.rootPath = file.top().name();
    const auto ofFile = [&](const Diagnostic& diagnostic) { return diagnostic.file == path; };
    if (!FileScope::mayHoldSuppressions(file) &&
        std::none_of(problems.begin(), problems.end(), ofFile)) {
      return;
    }
    FileScope scope(file);
    for (Diagnostic& diagnostic : problems) {
      if (ofFile(diagnostic)) diagnostic.elementPath = scope.elementPathAt(diagnostic.range);
    }
    keepScope(std::move(scope), path, summary.firstSource);
  }

  // A source that initialises: warns when an earlier one has its name, for requests reach that.
  void noteListed(const std::string& name, const ListedSource& listed, FileDiagnostics& listing) {
    const auto [earlier, first] = listedLines.emplace(name, listed.at.start.line);
    if (first) return;
    listing.add(DiagnosticKind::instanceNameTaken, listed.at,
                "instance name \"" + name + "\" is taken by the source on line " +
                    std::to_string(earlier->second) +
                    ", so this source never answers: requests reach that one");
  }

  // A count of the problems past the cap goes to the first source of its file, or with the
  // top-level file's problems.
  void placeCount(const Diagnostic& more) {
    if (more.file != topShown) {
      for (CheckedSource& source : findings.sources) {
        if (source.file != more.file) continue;
        source.problems.push_back(toCheckProblem(more));
        return;
      }
    }
    findings.problems.push_back(toCheckProblem(more));
  }

  // Keeps the suppressions of the file at `path`, whose document is about to close; the reports
  // of them go to the problems of the source `owner`, or of the top-level file.
  void keepScope(FileScope scope, const std::string& path, std::size_t owner) {
    scope.release();
    if (!scope.hasSuppressions() || scopeOf.count(path) != 0) return;
    scopeOf.emplace(path, scopes.size());
    scopes.push_back({path, owner, std::move(scope)});
  }

  // Once every finding is there: each finding of the top-level file gets its element's path (a
  // source's file gave its own theirs), each finding is suppressed where a comment of its file
  // says so, and then each file's suppressions are reported.
  void applyScopes() {
    const auto each = [&](const auto& visit) {
      for (CheckProblem& problem : findings.problems) visit(problem);
      for (CheckedSource& source : findings.sources) {
        for (CheckProblem& problem : source.problems) visit(problem);
      }
    };
    bool topFound = false;
    each([&](const CheckProblem& problem) { topFound = topFound || problem.file == topShown; });
    if (topOpen && (topFound || FileScope::mayHoldSuppressions(top))) {
      FileScope scope(top);
      each([&](CheckProblem& problem) {
        if (problem.file == topShown) problem.elementPath = scope.elementPathAt(problem.range);
      });
      keepScope(std::move(scope), topShown, topFile);
    }
    if (scopes.empty()) return;
    each([&](CheckProblem& problem) {
      const auto found = scopeOf.find(problem.file);
      if (found != scopeOf.end()) scopes[found->second].scope.suppress(problem);
    });
    for (const ScopeEntry& entry : scopes) {
      std::vector<CheckProblem> reports = entry.scope.report(entry.path, log);
      std::vector<CheckProblem>& into =
          entry.owner == topFile ? findings.problems : findings.sources[entry.owner].problems;
      into.insert(into.end(), std::make_move_iterator(reports.begin()),
                  std::make_move_iterator(reports.end()));
    }
  }

  // The XML files that hold suppressions, in the order they were read, each with the source whose
  // problems hold its own (topFile: the top-level file's).
  struct ScopeEntry {
    std::string path;
    std::size_t owner;
    FileScope scope;
  };
  static constexpr std::size_t topFile = static_cast<std::size_t>(-1);

  const CheckedFiles& files;
  std::string topShown;
  OpenTexts openTexts;  // read in place of their files
  XmlFile top;
  DiagnosticLog log;
  CheckFindings findings;
  std::unordered_map<std::string, std::string> lookups;               // found paths by configPath
  std::unordered_map<std::string, std::vector<std::string>> similar;  // by configPath
  std::unordered_map<std::string, FileSummary> summaries;             // by path
  std::unordered_map<std::string, std::size_t> listedLines;           // by source name
  bool topOpen = false;                                  // the top-level file parsed, and is read
  std::vector<ScopeEntry> scopes;                        // those of files that hold suppressions
  std::unordered_map<std::string, std::size_t> scopeOf;  // the place in `scopes`, by path
};
}  // namespace

CheckFindings checkFiles(const CheckedFiles& files) { return Check(files).run(); }

bool hasErrors(const CheckFindings& findings) {
  const auto isError = [](const CheckProblem& problem) { return problem.isError(); };
  if (std::any_of(findings.problems.begin(), findings.problems.end(), isError)) return true;
  return std::any_of(findings.sources.begin(), findings.sources.end(),
                     [&](const CheckedSource& source) {
                       return std::any_of(source.problems.begin(), source.problems.end(), isError);
                     });
}
}  // namespace pmc_cfg_api::config
