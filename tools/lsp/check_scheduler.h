#ifndef PMC_CFG_API_TOOLS_LSP_CHECK_SCHEDULER_H_
#define PMC_CFG_API_TOOLS_LSP_CHECK_SCHEDULER_H_

#include <atomic>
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
  // are in (after a check of changed sources alone, also what they read before it, until the
  // next check of the whole tree).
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
  // Notes whether the client watches the workspace's files, so that the server hears of every
  // change on disk: then a change of one source's file re-checks only the sources that name it.
  void watchFiles(bool watched);
  // Ends the thread after the check that is due, if one is; then no check runs any more.
  void stop();
  // The check of the documents as they were when this was called: waits for it when one is due
  // or running. Null when no check has been made (the thread could not start a session).
  std::shared_ptr<const CheckedTexts> latestCheck();

 private:
  void checkLoop();
  void run();
  // One check of the documents open now, published; throws what the check's allocations throw.
  // `whole`: of the whole workspace, even where checking the changed sources again would do.
  std::shared_ptr<const CheckedTexts> checkOnce(Session& session, bool whole);
  // The check of the whole workspace with the open documents of `texts`: its report before the
  // project's policy.
  CheckReport checkWhole(Session& session, const DocumentStore::Snapshot& texts);
  // Checks again only the sources that name the documents of `texts` opened, changed or closed
  // since the last check, into `kept` (their places in the last report, in order) and
  // `partial` (what they answer now, in the same order); false where only the whole check is
  // sure to answer the same.
  bool checkChanged(Session& session, const DocumentStore::Snapshot& texts,
                    std::vector<std::size_t>& kept, CheckReport& partial);
  // The open documents among the files the last check read (and the top-level file, read as
  // `topText` when one is given), as the check is to be given them.
  std::vector<std::pair<std::string, std::string>> givenTexts(const DocumentStore::Snapshot& texts,
                                                              const std::string* topText);
  // Learns where each source of `report` stands in the top-level file, from its text; false
  // when the text does not show it, or holds suppressions.
  bool findSourceElements(const DocumentStore::Snapshot& texts, const CheckReport& report);
  // Learns, from `report` of a whole check, the sources that name each file and the uses of
  // each script and source name.
  void indexSources(const CheckReport& report);
  // The canonical path of `path`, from `canonicalOf` when it was asked before.
  const std::string& canonical(const std::string& path);
  // The folder of the top-level file, where the project file is looked for.
  std::string topFolder() const;
  // The problems of `report` by the canonical path of their files.
  std::map<std::string, std::vector<const CheckProblem*>> problemsByPath(const CheckReport& report);
  // Makes `report` what pmc-host check reports under the project file and its baseline: loaded
  // again whenever either of them changed since the last check. Keeps the report as it was in
  // `raw` when one is given and the policy changes reports.
  void applyProjectPolicy(CheckReport& report, std::optional<CheckReport>* raw);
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
  bool watched PMC_CFG_API_GUARDED_BY(mutex) = false;

  // The checking thread's own, about the last check: the check (which a reader may still hold:
  // it is changed in place only once `returned` says that none does), its report before the
  // policy when the policy changes reports, and the documents it was of.
  std::shared_ptr<CheckedTexts> own;
  std::shared_ptr<std::atomic<bool>> returned;
  std::optional<CheckReport> rawReport;
  DocumentStore::Snapshot lastTexts;
  // Learnt from the last whole check: the places of the sources that name each file, and how
  // many sources use each script and each name, all by canonical path.
  std::unordered_map<std::string, std::vector<std::size_t>> sourcesOf;
  std::unordered_map<std::string, std::size_t> scriptUses;
  std::unordered_map<std::string, std::size_t> nameUses;
  // Learnt with it, unless the top-level file does not show them or holds suppressions: the
  // top-level file's text, where each source's element stands in it, and the text with every
  // one of them blanked.
  bool elementsKnown = false;
  std::string topText;
  std::string blankTop;
  std::vector<std::pair<std::size_t, std::size_t>> elements;  // by source: first byte, end
};

// `text` with every byte of [first, end) but line ends made a space, so that every line, column
// and offset around it stays; false when the range is not inside the text.
bool blankRange(std::string& text, std::size_t first, std::size_t end);
// Where each trace_source element that is a child of the top element of `text` stands: its
// first byte ('<') and its end (after its last '>'); false when the text does not parse, or
// an element holds markup.
bool findTraceSources(const std::string& text,
                      std::vector<std::pair<std::size_t, std::size_t>>& elements);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_CHECK_SCHEDULER_H_
