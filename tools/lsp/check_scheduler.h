#ifndef PMC_CFG_API_TOOLS_LSP_CHECK_SCHEDULER_H_
#define PMC_CFG_API_TOOLS_LSP_CHECK_SCHEDULER_H_

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "pmc_cfg_api/thread_annotations.h"
#include "tools/check/check_report.h"
#include "tools/check/policy.h"
#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session_options.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/mutex.h"

namespace pmc_harness {
class Session;  // only pointed to below
}

namespace pmc_harness::lsp {
// The report of one check, with its problems by the canonical path of their files.
struct CheckedTexts {
  CheckReport report;
  std::map<std::string, std::vector<const CheckProblem*>> byPath;  // into `report`
  // The canonical paths of the files the check reached: those it read and those its problems
  // are in.
  std::set<std::string> reached;

  // The problems of the file at canonical `path`, in the order of the report.
  const std::vector<const CheckProblem*>& problemsOf(const std::string& path) const;
};

// What the checks are of, from the client's settings.
struct CheckSettings {
  std::string topFile;  // the top-level file, canonical
  // The project file that the editor's settings name, canonical; empty: the one found upward
  // from the top-level file's folder, as pmc-host check finds it.
  std::string projectFile;
};

// The checking thread: checks the workspace with the open documents read as the editor has
// them, whenever they change, one check at a time. Changes that arrive during a check are
// merged into the one check after it.
class CheckScheduler {
 public:
  // Called on the checking thread after each check, with what it checked, before any request
  // that waits for the check is answered.
  using Checked =
      std::function<void(const CheckedTexts& checked, const DocumentStore::Snapshot& texts)>;

  // Checks the workspace of `settings` with the documents of `documents`; `options`,
  // `entryPoints` and `documents` are borrowed and outlive the scheduler.
  CheckScheduler(const SessionOptions& options, const EntryPoints& entryPoints,
                 CheckSettings settings, DocumentStore& documents, Checked checked);
  ~CheckScheduler();  // stops
  CheckScheduler(const CheckScheduler&) = delete;
  CheckScheduler& operator=(const CheckScheduler&) = delete;

  const CheckSettings& getSettings() const { return settings; }
  // Starts the thread, which checks the workspace at once, and at each change from then on.
  void start();
  // Notes that the documents changed: a check is due.
  void requestCheck();
  // Notes that files changed on disk (created, changed, deleted, renamed): a check is due, and
  // no path is taken for the file it named before.
  void filesChanged();
  // Ends the thread after the check that is due, if one is; then no check runs any more.
  void stop();
  // The check of the documents as they were when this was called: waits for it when one is due
  // or running. Null when no check has been made (the thread could not start a session).
  std::shared_ptr<const CheckedTexts> latestCheck();

 private:
  void checkLoop();
  void run();
  // One check of the documents open now, published; throws what the check's allocations throw.
  std::shared_ptr<const CheckedTexts> checkOnce(Session& session);
  // The canonical path of `path`, from `canonicalOf` when it was asked before.
  const std::string& canonical(const std::string& path);
  // The problems of `report` by the canonical path of their files.
  std::map<std::string, std::vector<const CheckProblem*>> problemsByPath(const CheckReport& report);
  // Makes `report` what pmc-host check reports under the project file and its baseline: loaded
  // again whenever either of them changed since the last check.
  void applyProjectPolicy(CheckReport& report);
  // The canonical paths of the files that the check of `report` read.
  std::set<std::string> pathsRead(const CheckReport& report);

  const SessionOptions& options;
  const EntryPoints& entryPoints;
  const CheckSettings settings;
  DocumentStore& documents;
  const Checked checked;

  Mutex mutex;                             // guards the fields below
  std::condition_variable_any wake;        // a change is pending, or the thread is to stop
  std::condition_variable_any checkedAll;  // no change is left unchecked, or the thread ended
  bool pending PMC_CFG_API_GUARDED_BY(mutex) = false;  // a change that no check has seen yet
  bool checking PMC_CFG_API_GUARDED_BY(mutex) = false;
  bool running PMC_CFG_API_GUARDED_BY(mutex) = false;  // the thread checks, or will
  bool stopping PMC_CFG_API_GUARDED_BY(mutex) = false;
  bool filesMoved PMC_CFG_API_GUARDED_BY(mutex) = false;  // since the last check
  std::shared_ptr<const CheckedTexts> lastCheck PMC_CFG_API_GUARDED_BY(mutex);
  std::thread thread;
  // The checking thread's own: the canonical paths of the files the last check read, and the
  // canonical path of each path as the checks spelt it, so that a path is made canonical once
  // (one system call per component) and not at every check; forgotten when files change on disk.
  std::set<std::string> readPaths;
  std::unordered_map<std::string, std::string> canonicalOf;
  std::optional<CheckPolicy> policy;  // the checking thread's own
};
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_CHECK_SCHEDULER_H_
