#ifndef PMC_CFG_API_TOOLS_LSP_SERVER_H_
#define PMC_CFG_API_TOOLS_LSP_SERVER_H_

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session_options.h"
#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/features/diagnostics.h"
#include "tools/lsp/protocol.h"
#include "tools/lsp/transport.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The language server's dispatch: reads the client's messages, keeps the lifecycle
// (initialize, shutdown, exit, cancellation), hands each request to the feature of its method
// and each document notification to the document store. Runs on the thread that reads.
class Server {
 public:
  // `options` and `entryPoints` are borrowed; so is `output`, which only the server writes.
  Server(const SessionOptions& options, const EntryPoints& entryPoints, std::FILE* output);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves `input` to its end; answers the exit status of runLanguageServer.
  int run(FrameReader& input);

 private:
  // The most messages read ahead and handled together.
  static constexpr std::size_t maxBatch = 64;

  int endOfInput(FrameReader::Status status);
  // Notes a cancellation of one of the requests of `waiting`; any other is dropped.
  void noteCancellation(const Json& message, const std::set<std::string>& waiting);
  // Handles one message, which did not parse unless `parsed`; the exit status once the server
  // is to end.
  std::optional<int> handle(const Json& message, bool parsed);
  void handleRequest(const std::string& id, const std::string& name,
                     const rapidjson::Value* params);
  void initialize(const std::string& id, const rapidjson::Value* params);
  void syncDocument(const std::string& name, const rapidjson::Value* params);
  void respond(const std::string& id, const WriteValue& result);
  void respondError(const std::string& id, int code, const std::string& text);

  // The workspace's notifications: "initialized", files changed on disk, settings changed.
  // False for a notification of another method.
  bool workspaceNotification(const std::string& name, const rapidjson::Value* params);
  // The client's answer to a request of the server's.
  void handleResponse(const Json& message);
  // Sends the client request `method`; answers its id.
  std::string sendRequest(const char* method, const WriteValue& params);
  // Asks the client for the section "pmc" of its settings (workspace/configuration).
  void requestSettings();
  // Checks with the settings of `pmc` (the section "pmc": "topLevelFile", "projectFile"),
  // those of "initializationOptions" where it has none; a new top-level file is a new check.
  void applySettings(const rapidjson::Value* pmc);
  // The canonical path of the top-level or project file `name`, relative to the workspace's
  // root; empty for an empty name.
  std::string settingPath(const std::string& name) const;
  // Stops the checks there are and starts those of `settings`.
  void startChecks(CheckSettings settings);
  // Registers the watchers of the workspace's files (client/registerCapability).
  void watchFiles();
  // Hands the check the changes to the documents handled since the last call: one check for a
  // batch of changes, and before any request, which may wait for it.
  void requestDueCheck();

  const SessionOptions& options;
  const EntryPoints& entryPoints;
  FrameWriter output;
  bool initialized = false;
  bool shutDown = false;
  std::set<std::string> cancelled;  // ids of the batch's requests cancelled before their answer
  DocumentStore documents;
  Workspace workspace;
  DiagnosticsBook diagnostics;
  std::unique_ptr<CheckScheduler> checks;  // from "initialize" on; ends before what it borrows

  // What the client offers, from "initialize".
  bool pullDiagnostics = false;     // textDocument/diagnostic: the client asks, nothing is pushed
  bool refreshDiagnostics = false;  // workspace/diagnostic/refresh
  bool watchedFiles = false;        // dynamic registration of workspace/didChangeWatchedFiles
  bool filesWatched = false;        // the watchers registered, and not refused
  bool configuration = false;       // workspace/configuration
  std::string root;                 // the workspace's folder, or empty
  std::string initialTop;           // "topLevelFile" of "initializationOptions"
  std::string initialProject;       // "projectFile" of "initializationOptions"
  bool checkDue = false;            // documents changed since requestDueCheck
  std::atomic<unsigned> lastRequest{0};        // the number of the server's last request
  std::map<std::string, std::string> awaited;  // methods of the server's requests, by id
};
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_SERVER_H_
