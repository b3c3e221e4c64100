#ifndef PMC_CFG_API_TOOLS_LSP_SERVER_H_
#define PMC_CFG_API_TOOLS_LSP_SERVER_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session_options.h"
#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/document_store.h"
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

  const SessionOptions& options;
  const EntryPoints& entryPoints;
  FrameWriter output;
  bool initialized = false;
  bool shutDown = false;
  std::set<std::string> cancelled;  // ids of the batch's requests cancelled before their answer
  DocumentStore documents;
  Workspace workspace;
  std::unique_ptr<CheckScheduler> checks;  // from "initialize" on; ends before what it borrows
};
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_SERVER_H_
