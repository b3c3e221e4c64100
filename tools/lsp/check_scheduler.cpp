#include "tools/lsp/check_scheduler.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "tools/host_sim/session.h"
#include "tools/host_sim/session_events.h"
#include "tools/host_sim/system_log_message.h"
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
    {
      MutexLock lock(mutex);
      while (!pending && !stopping) wake.wait(mutex);
      // What changed before the end is still checked, so that shutdown follows its answer.
      if (!pending) return;
      pending = false;
      checking = true;
      // A path made canonical before may lead elsewhere now that files moved.
      if (filesMoved) canonicalOf.clear();
      filesMoved = false;
    }
    // A change made from here on sets `pending` again after it is stored, so the next check
    // reads it.
    std::shared_ptr<const CheckedTexts> check;
    try {
      check = checkOnce(session);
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

std::shared_ptr<const CheckedTexts> CheckScheduler::checkOnce(Session& session) {
  const DocumentStore::Snapshot texts = documents.takeSnapshot();
  auto check = std::make_shared<CheckedTexts>();
  // The check is given the open documents among the files it reads, each copied once. Which
  // files those are, the check itself says: when it reads an open one it was not given, the
  // check runs again with it.
  std::vector<std::pair<std::string, std::string>> given;
  std::set<std::string> givenPaths;
  for (bool checkedOnce = false;; checkedOnce = true) {
    bool added = false;
    for (const auto& document : texts.open) {
      if ((document->path == settings.topFile || readPaths.count(document->path) != 0) &&
          givenPaths.insert(document->path).second) {
        given.emplace_back(document->path, document->text);
        added = true;
      }
    }
    if (checkedOnce && !added) break;
    check->report = session.checkTexts(given);
    readPaths = pathsRead(check->report);
  }
  applyProjectPolicy(check->report);
  check->byPath = problemsByPath(check->report);
  check->reached = readPaths;
  for (const auto& [path, problems] : check->byPath) check->reached.insert(path);
  // The remembered paths stay about those of one workspace, however its files are renamed.
  if (canonicalOf.size() > 2 * check->reached.size() + 1024) canonicalOf.clear();
  checked(*check, texts);
  return check;
}

void CheckScheduler::applyProjectPolicy(CheckReport& report) {
  const std::string topFolder =
      pmc_cfg_api::narrowOfPath(pmc_cfg_api::pathOfNarrow(settings.topFile).parent_path());
  if (!policy || !checkPolicyIsCurrent(*policy, topFolder)) {
    // Only what the editor's settings say: the server writes no baseline, and its rules are
    // those of the project file.
    PolicyOptions options;
    if (!settings.projectFile.empty()) options.configFile = settings.projectFile;
    policy = loadCheckPolicy(topFolder, options);
  }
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
}  // namespace pmc_harness::lsp
