#include "tools/lsp/check_scheduler.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <pugixml.hpp>
#include <utility>

#include "tools/host_sim/session.h"
#include "tools/host_sim/session_events.h"
#include "tools/host_sim/system_log_message.h"
#include "util/file_text.h"
#include "util/host_path.h"

namespace pmc_harness::lsp {

const std::vector<const CheckProblem*>& CheckedTexts::problemsOf(const std::string& path) const {
  static const std::vector<const CheckProblem*> noProblems;
  const auto found = byPath.find(path);
  return found == byPath.end() ? noProblems : found->second;
}

CheckScheduler::CheckScheduler(const SessionOptions& options, const EntryPoints& entryPoints,
                               CheckSettings settings, DocumentStore& documents, Checked checked)
    : options(options),
      entryPoints(entryPoints),
      settings(std::move(settings)),
      documents(documents),
      checked(std::move(checked)) {}

CheckScheduler::~CheckScheduler() { stop(); }

void CheckScheduler::start() {
  {
    MutexLock lock(mutex);
    running = true;
    pending = true;  // the files that no document holds have their diagnostics too
  }
  thread = std::thread([this] { run(); });
}

void CheckScheduler::requestCheck() {
  {
    MutexLock lock(mutex);
    pending = true;
  }
  wake.notify_one();
}

void CheckScheduler::filesChanged() {
  {
    MutexLock lock(mutex);
    pending = true;
    filesMoved = true;
  }
  wake.notify_one();
}

void CheckScheduler::watchFiles(bool watchedNow) {
  MutexLock lock(mutex);
  watched = watchedNow;
}

void CheckScheduler::stop() {
  {
    MutexLock lock(mutex);
    stopping = true;
  }
  wake.notify_one();
  if (thread.joinable()) thread.join();
}

std::shared_ptr<const CheckedTexts> CheckScheduler::latestCheck() {
  MutexLock lock(mutex);
  while ((pending || checking) && running) checkedAll.wait(mutex);
  return lastCheck;
}

void CheckScheduler::run() {
  // Nothing may leave the thread: without checks the server still answers, with no new
  // diagnostics.
  try {
    checkLoop();
  } catch (const std::exception& exception) {
    std::fprintf(stderr, "pmc-host lsp: checks stopped: %s\n", exception.what());
  } catch (...) {
    std::fputs("pmc-host lsp: checks stopped\n", stderr);
  }
  {
    MutexLock lock(mutex);
    running = false;
  }
  checkedAll.notify_all();
}

namespace {
// What the host reports during the server's session goes to standard error, the server's log,
// since standard output carries the protocol alone: the plug-in's log lines as they are, and a
// notification or a message of the system-log router (which a check hardly makes) on a line each.
class StderrEvents final : public ISessionEvents {
 public:
  void logLine(int, const std::string& text) override { std::fputs(text.c_str(), stderr); }
  void notification(const std::string& text) override {
    std::fprintf(stderr, "pmc-host lsp: notification: %s\n", text.c_str());
  }
  void systemLog(const SystemLogMessage& message) override {
    std::fprintf(stderr, "pmc-host lsp: system log: %s\n", message.raw.c_str());
  }
};
}  // namespace

void CheckScheduler::checkLoop() {
  SessionOptions sessionOptions = options;
  useTopLevelPath(sessionOptions, settings.topFile);
  StderrEvents events;
  Session session(sessionOptions, entryPoints, events);
  std::string error;
  if (!session.start(error)) {
    std::fprintf(stderr, "pmc-host lsp: %s\n", error.c_str());
    return;
  }

  for (;;) {
    bool whole = true;
    {
      MutexLock lock(mutex);
      while (!pending && !stopping) wake.wait(mutex);
      // What changed before the end is still checked, so that shutdown follows its answer.
      if (!pending) return;
      pending = false;
      checking = true;
      // A path made canonical before may lead elsewhere now that files moved.
      if (filesMoved) canonicalOf.clear();
      // Without watchers a file that no document holds may have changed unseen: only the whole
      // check reads it again.
      whole = filesMoved || !watched;
      filesMoved = false;
    }
    // A change made from here on sets `pending` again after it is stored, so the next check
    // reads it.
    std::shared_ptr<const CheckedTexts> check;
    try {
      check = checkOnce(session, whole);
    } catch (const std::exception& exception) {
      // Most likely memory ran out: this check is lost, the next change is checked afresh.
      std::fprintf(stderr, "pmc-host lsp: a check failed: %s\n", exception.what());
    }
    // A request that needs the check is answered after the diagnostics it goes with.
    {
      MutexLock lock(mutex);
      if (check != nullptr) lastCheck = std::move(check);
      checking = false;
    }
    checkedAll.notify_all();
  }
}

std::shared_ptr<const CheckedTexts> CheckScheduler::checkOnce(Session& session, bool whole) {
  const DocumentStore::Snapshot texts = documents.takeSnapshot();
  std::vector<std::size_t> kept;
  CheckReport partial;
  if (whole || own == nullptr || !checkChanged(session, texts, kept, partial)) {
    own.reset();
    rawReport.reset();
    elementsKnown = false;
    CheckReport report = checkWhole(session, texts);
    indexSources(report);
    elementsKnown = findSourceElements(texts, report);
    auto check = std::make_shared<CheckedTexts>();
    check->report = std::move(report);
    applyProjectPolicy(check->report, &rawReport);
    check->reached = readPaths;
    own = std::move(check);
  } else {
    // The sources checked again take their places; the others stay as the last check found them.
    std::shared_ptr<CheckedTexts> check;
    CheckReport* into = nullptr;
    if (rawReport) {
      into = &*rawReport;
    } else {
      // The report is as the plug-in gave it (the policy changes nothing): the last check is
      // changed in place, unless a reader still holds it.
      {
        MutexLock lock(mutex);
        lastCheck.reset();
      }
      const bool held = returned != nullptr && !returned->load(std::memory_order_acquire);
      check = held ? std::make_shared<CheckedTexts>(*own) : own;
      into = &check->report;
    }
    try {
      for (std::size_t k = 0; k < kept.size(); ++k) {
        CheckedSource& source = into->sources[kept[k]];
        const auto script =
            source.script.empty() ? scriptUses.end() : scriptUses.find(canonical(source.script));
        if (script != scriptUses.end() && --script->second == 0) scriptUses.erase(script);
        source = std::move(partial.sources[k]);
        if (!source.script.empty()) ++scriptUses[canonical(source.script)];
      }
    } catch (...) {
      own.reset();  // half spliced: the next check is of the whole tree
      rawReport.reset();
      throw;
    }
    if (rawReport) {
      check = std::make_shared<CheckedTexts>();
      check->report = *rawReport;
      applyProjectPolicy(check->report, nullptr);
      check->reached = own->reached;
    }
    // A file the sources no longer read stays among those reached until the next whole check:
    // without problems, it gets no diagnostics.
    partial.sources.clear();
    for (std::size_t k = 0; k < kept.size(); ++k) partial.sources.push_back(into->sources[kept[k]]);
    for (const std::string& path : pathsRead(partial)) {
      readPaths.insert(path);
      check->reached.insert(path);
    }
    own = std::move(check);
  }
  own->byPath = problemsByPath(own->report);
  for (const auto& [path, problems] : own->byPath) own->reached.insert(path);
  // The remembered paths stay about those of one workspace, however its files are renamed.
  if (canonicalOf.size() > 2 * own->reached.size() + 1024) canonicalOf.clear();
  lastTexts = texts;
  checked(*own, texts);
  // Handed out so that the next check knows when no reader holds this one any more.
  returned = std::make_shared<std::atomic<bool>>(false);
  return std::shared_ptr<const CheckedTexts>(own.get(),
                                             [keep = own, back = returned](const CheckedTexts*) {
                                               back->store(true, std::memory_order_release);
                                             });
}

std::vector<std::pair<std::string, std::string>> CheckScheduler::givenTexts(
    const DocumentStore::Snapshot& texts, const std::string* topText) {
  std::vector<std::pair<std::string, std::string>> given;
  for (const auto& document : texts.open) {
    if (document->path == settings.topFile ? topText == nullptr
                                           : readPaths.count(document->path) != 0) {
      given.emplace_back(document->path, document->text);
    }
  }
  if (topText != nullptr) given.emplace_back(settings.topFile, *topText);
  return given;
}

CheckReport CheckScheduler::checkWhole(Session& session, const DocumentStore::Snapshot& texts) {
  // The check is given the open documents among the files it reads, each copied once. Which
  // files those are, the check itself says: when it reads an open one it was not given, the
  // check runs again with it.
  CheckReport report;
  std::set<std::string> givenPaths;
  for (bool checkedOnce = false;; checkedOnce = true) {
    bool added = false;
    for (const auto& document : texts.open) {
      if ((document->path == settings.topFile || readPaths.count(document->path) != 0) &&
          givenPaths.insert(document->path).second) {
        added = true;
      }
    }
    if (checkedOnce && !added) break;
    report = session.checkTexts(givenTexts(texts, nullptr));
    readPaths = pathsRead(report);
  }
  return report;
}

void CheckScheduler::indexSources(const CheckReport& report) {
  sourcesOf.clear();
  scriptUses.clear();
  nameUses.clear();
  for (std::size_t i = 0; i < report.sources.size(); ++i) {
    const CheckedSource& source = report.sources[i];
    ++nameUses[source.name];
    if (!source.file.empty()) sourcesOf[canonical(source.file)].push_back(i);
    if (!source.script.empty()) ++scriptUses[canonical(source.script)];
  }
}

bool CheckScheduler::checkChanged(Session& session, const DocumentStore::Snapshot& texts,
                                  std::vector<std::size_t>& kept, CheckReport& partial) {
  if (!policy || !checkPolicyIsCurrent(*policy, topFolder())) return false;
  const CheckReport& last = rawReport ? *rawReport : own->report;

  // The files whose text is not the one the last check read: documents opened, changed or
  // closed since.
  std::map<std::string, const Document*> before;  // by URI
  for (const auto& document : lastTexts.open) before.emplace(document->uri, document.get());
  // A document opened or closed as its file stands on disk changes nothing: the watchers tell
  // when a file changes there.
  const auto asOnDisk = [](const Document& document) {
    std::string text;
    std::string reason;
    return pmc_cfg_api::readFileText(document.path, text, reason) == pmc_cfg_api::FileRead::read &&
           text == document.text;
  };
  std::set<std::string> changed;
  std::set<std::string> openNow;  // by URI
  for (const auto& document : texts.open) openNow.insert(document->uri);
  for (const std::string& uri : texts.closed) {
    const auto found = before.find(uri);
    if (found == before.end()) return false;  // opened and closed between two checks
    if (openNow.count(uri) == 0 && asOnDisk(*found->second)) continue;
    changed.insert(found->second->path);
  }
  for (const auto& document : texts.open) {
    const auto found = before.find(document->uri);
    if (found == before.end()) {
      if (!asOnDisk(*document)) changed.insert(document->path);
    } else if (found->second->path != document->path) {
      changed.insert(document->path);
      changed.insert(found->second->path);
    } else if (found->second != document.get() && found->second->text != document->text) {
      changed.insert(document->path);
    }
  }

  // The sources that name those files are checked again, all that name one file together, since
  // what a file says is said once for all of them. Any other file that the last check read (the
  // top-level file, a script, a file its problems are in) takes the whole check, and so does
  // what of a source could depend on the sources not checked again: a name that another uses,
  // a problem in a file other than its own.
  for (const std::string& path : changed) {
    if (readPaths.count(path) == 0) continue;  // the check does not read it
    const auto named = sourcesOf.find(path);
    if (path == settings.topFile || scriptUses.count(path) != 0 || named == sourcesOf.end())
      return false;
    kept.insert(kept.end(), named->second.begin(), named->second.end());
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  const auto ownProblemsOnly = [&](const CheckedSource& source) {
    const std::string& file = canonical(source.file);
    return std::all_of(source.problems.begin(), source.problems.end(),
                       [&](const CheckProblem& problem) {
                         return !problem.file.empty() && canonical(problem.file) == file;
                       });
  };
  std::map<std::string, std::size_t> keptNames;
  for (const std::size_t i : kept) {
    if (!ownProblemsOnly(last.sources[i])) return false;
    ++keptNames[last.sources[i].name];
  }
  for (const auto& [name, uses] : keptNames) {
    if (nameUses[name] != uses) return false;
  }
  if (kept.empty()) return true;  // nothing the check reads changed
  if (!elementsKnown) return false;

  // The top-level file with only the elements of those sources. Where the top-level file has
  // problems of its own, its other sources are blanked, so that each line, column and offset of
  // it stays as it was; where it has none, they are left out, so that the check does not read
  // the rest again.
  std::string top;
  if (last.problems.empty()) {
    top.assign(topText, 0, elements.front().first);
    for (const std::size_t i : kept) {
      top += '\n';
      top.append(topText, elements[i].first, elements[i].second - elements[i].first);
    }
    top.append(topText, elements.back().second, std::string::npos);
  } else {
    top = blankTop;
    for (const std::size_t i : kept) {
      const auto [first, end] = elements[i];
      top.replace(first, end - first, topText, first, end - first);
    }
  }
  partial = session.checkTexts(givenTexts(texts, &top));
  if (partial.file != last.file || partial.sources.size() != kept.size() ||
      pmc_cfg_api::writeCheckProblemsJson(partial.problems) !=
          pmc_cfg_api::writeCheckProblemsJson(last.problems)) {
    return false;
  }
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const CheckedSource& now = partial.sources[k];
    const CheckedSource& was = last.sources[kept[k]];
    if (now.name != was.name || now.file.empty() || canonical(now.file) != canonical(was.file) ||
        !ownProblemsOnly(now)) {
      return false;
    }
    if (!now.script.empty() && sourcesOf.count(canonical(now.script)) != 0) return false;
  }
  // An open document that the sources read now, and that they were not given, is read by the
  // whole check.
  for (const std::string& path : pathsRead(partial)) {
    if (path != settings.topFile && readPaths.count(path) == 0 &&
        std::any_of(texts.open.begin(), texts.open.end(),
                    [&](const auto& document) { return document->path == path; })) {
      return false;
    }
  }
  return true;
}

bool CheckScheduler::findSourceElements(const DocumentStore::Snapshot& texts,
                                        const CheckReport& report) {
  topText.clear();
  const auto open = std::find_if(texts.open.begin(), texts.open.end(), [&](const auto& document) {
    return document->path == settings.topFile;
  });
  std::string reason;
  if (open != texts.open.end()) {
    topText = (*open)->text;
  } else if (pmc_cfg_api::readFileText(settings.topFile, topText, reason) !=
             pmc_cfg_api::FileRead::read) {
    return false;
  }
  // A suppression in the top-level file may answer for a problem of any of its sources.
  if (topText.find("pmc-check:") != std::string::npos) return false;
  if (!findTraceSources(topText, elements) || elements.size() != report.sources.size() ||
      elements.empty())
    return false;
  blankTop = topText;
  for (const auto& [first, end] : elements) blankRange(blankTop, first, end);
  return true;
}

std::string CheckScheduler::topFolder() const {
  return pmc_cfg_api::narrowOfPath(pmc_cfg_api::pathOfNarrow(settings.topFile).parent_path());
}

void CheckScheduler::applyProjectPolicy(CheckReport& report, std::optional<CheckReport>* raw) {
  const std::string folder = topFolder();
  if (!policy || !checkPolicyIsCurrent(*policy, folder)) {
    // Only what the editor's settings say: the server writes no baseline, and its rules are
    // those of the project file.
    PolicyOptions options;
    if (!settings.projectFile.empty()) options.configFile = settings.projectFile;
    policy = loadCheckPolicy(folder, options);
  }
  // Without a project file, a baseline or a problem loading them, the policy leaves every
  // finding as it is, and the report that later checks change is this one.
  const bool changesReports = policy->project || policy->baseline || !policy->problems.empty() ||
                              !policy->inlineSuppressions;
  if (raw != nullptr && changesReports) *raw = report;
  applyPolicy(report, *policy);
}

const std::string& CheckScheduler::canonical(const std::string& path) {
  const auto [found, first] = canonicalOf.emplace(path, std::string());
  if (first) found->second = pmc_cfg_api::canonicalPath(path);
  return found->second;
}

std::map<std::string, std::vector<const CheckProblem*>> CheckScheduler::problemsByPath(
    const CheckReport& report) {
  std::map<std::string, std::vector<const CheckProblem*>> byPath;
  const auto add = [&](const std::vector<CheckProblem>& problems) {
    for (const CheckProblem& problem : problems) {
      if (!problem.file.empty() && problem.line > 0)
        byPath[canonical(problem.file)].push_back(&problem);
    }
  };
  add(report.problems);
  for (const CheckedSource& source : report.sources) add(source.problems);
  return byPath;
}

std::set<std::string> CheckScheduler::pathsRead(const CheckReport& report) {
  std::set<std::string> paths;
  const auto add = [&](const std::string& file) {
    if (!file.empty()) paths.insert(canonical(file));
  };
  add(report.file);
  for (const CheckProblem& problem : report.problems) add(problem.file);
  for (const CheckedSource& source : report.sources) {
    add(source.file);
    add(source.script);
    for (const CheckProblem& problem : source.problems) add(problem.file);
  }
  return paths;
}

bool blankRange(std::string& text, std::size_t first, std::size_t end) {
  if (first > end || end > text.size()) return false;
  for (std::size_t at = first; at < end; ++at) {
    if (text[at] != '\n' && text[at] != '\r') text[at] = ' ';
  }
  return true;
}

namespace {
// The end of the tag whose name starts at `at` (after its '>'), past quoted values; 0 when
// there is none.
std::size_t tagEnd(const std::string& text, std::size_t at) {
  char quote = '\0';
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at + 1;
    }
  }
  return 0;
}
}  // namespace

bool findTraceSources(const std::string& text,
                      std::vector<std::pair<std::size_t, std::size_t>>& elements) {
  elements.clear();
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
    return false;
  constexpr const char name[] = "trace_source";
  constexpr std::size_t nameLength = sizeof name - 1;
  for (const pugi::xml_node& child : document.document_element().children(name)) {
    const std::ptrdiff_t offset = child.offset_debug();
    if (offset < 1) return false;
    const auto first = static_cast<std::size_t>(offset) - 1;
    if (text.compare(first, nameLength + 1, std::string("<") + name) != 0) return false;
    std::size_t end = tagEnd(text, first + 1 + nameLength);
    if (end == 0) return false;
    if (text[end - 2] != '/') {
      // Only an end tag may follow: an element that holds markup is not blanked.
      const std::size_t close = text.find('<', end);
      if (close == std::string::npos ||
          text.compare(close, nameLength + 2, "</" + std::string(name)) != 0)
        return false;
      end = tagEnd(text, close + 2 + nameLength);
      if (end == 0) return false;
    }
    elements.emplace_back(first, end);
  }
  return true;
}
}  // namespace pmc_harness::lsp
