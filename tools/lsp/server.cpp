#include "tools/lsp/server.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pmc_cfg_api/version.h"
#include "tools/lsp/features/code_action.h"
#include "tools/lsp/features/completion.h"
#include "tools/lsp/features/definition.h"
#include "tools/lsp/features/diagnostics.h"
#include "tools/lsp/features/hover.h"
#include "tools/lsp/features/inlay_hint.h"
#include "tools/lsp/features/references.h"
#include "tools/lsp/features/rename.h"
#include "tools/lsp/features/symbols.h"
#include "tools/lsp/lsp_server.h"
#include "util/host_path.h"
#include "util/json_text.h"

namespace pmc_harness::lsp {
namespace {
#if defined(_WIN32)
constexpr bool windowsPaths = true;
#else
constexpr bool windowsPaths = false;
#endif

using pmc_cfg_api::canonicalPath;
using pmc_cfg_api::pathOfUtf8;

// The requests that features answer, by method.
struct Feature {
  std::string_view method;
  void (*answer)(const Workspace& workspace, const rapidjson::Value* params, JsonWriter& result);
};
constexpr Feature features[] = {
    {"textDocument/codeAction", answerCodeActions},
    {"textDocument/completion", answerCompletion},
    {"textDocument/hover", answerHover},
    {"textDocument/definition", answerDefinition},
    {"textDocument/inlayHint", answerInlayHints},
    {"textDocument/documentSymbol", answerDocumentSymbols},
    {"workspace/symbol", answerWorkspaceSymbols},
    {"textDocument/references", answerReferences},
    {"textDocument/diagnostic", answerDocumentDiagnostics},
    {"workspace/diagnostic", answerWorkspaceDiagnostics},
};

// The requests whose features may refuse them: false, with the error to answer.
struct RefusingFeature {
  std::string_view method;
  bool (*answer)(const Workspace& workspace, const rapidjson::Value* params, JsonWriter& result,
                 RequestError& error);
};
constexpr RefusingFeature refusingFeatures[] = {
    {"textDocument/prepareRename", answerPrepareRename},
    {"textDocument/rename", answerRename},
};

// Whether `params` has the boolean `path` (member names, outermost first) set to true.
bool flagSet(const rapidjson::Value* params, std::initializer_list<const char*> path) {
  const rapidjson::Value* value = params;
  for (const char* name : path) value = member(value, name);
  return value != nullptr && value->IsBool() && value->GetBool();
}

// The "version" of a text document's identifier, when it has one.
std::optional<std::int64_t> versionOf(const rapidjson::Value* document) {
  const rapidjson::Value* version = member(document, "version");
  if (version == nullptr || !version->IsInt64()) return std::nullopt;
  return version->GetInt64();
}

// Parses one message's body into `message`; false for a text that is not JSON, nests too deeply
// or does not fit in memory.
bool parseMessage(const std::string& body, Json& message) {
  try {
    return pmc_cfg_api::parseJson(body, message);
  } catch (const std::bad_alloc&) {
    std::fputs("pmc-host lsp: out of memory while reading a message\n", stderr);
    message.SetNull();
    return false;
  }
}

// What the server offers, in the answer to "initialize".
void writeCapabilities(JsonWriter& writer, const Workspace& workspace, bool pullDiagnostics) {
  const Encoding encoding = workspace.encoding;
  writer.StartObject();
  writer.Key("capabilities");
  writer.StartObject();
  writer.Key("positionEncoding");
  writer.String(encoding == Encoding::utf8 ? "utf-8" : "utf-16");
  writer.Key("textDocumentSync");
  writer.StartObject();
  writer.Key("openClose");
  writer.Bool(true);
  writer.Key("change");
  writer.Int(1);  // full: each change holds the whole text
  writer.Key("save");
  writer.StartObject();
  writer.Key("includeText");
  writer.Bool(false);
  writer.EndObject();
  writer.EndObject();
  writer.Key("codeActionProvider");
  writer.StartObject();
  writer.Key("codeActionKinds");
  writer.StartArray();
  writer.String("quickfix");
  writer.EndArray();
  writer.EndObject();
  writer.Key("completionProvider");
  writer.StartObject();
  writer.Key("triggerCharacters");
  writer.StartArray();
  for (const char* trigger : {"<", " ", "\"", "/"}) writer.String(trigger);
  writer.EndArray();
  writer.EndObject();
  writer.Key("hoverProvider");
  writer.Bool(true);
  writer.Key("definitionProvider");
  writer.Bool(true);
  writer.Key("inlayHintProvider");
  writer.Bool(true);
  writer.Key("documentSymbolProvider");
  writer.Bool(true);
  writer.Key("workspaceSymbolProvider");
  writer.Bool(true);
  writer.Key("referencesProvider");
  writer.Bool(true);
  writer.Key("renameProvider");
  if (workspace.prepareRename) {
    writer.StartObject();
    writer.Key("prepareProvider");
    writer.Bool(true);
    writer.EndObject();
  } else {
    writer.Bool(true);
  }
  if (pullDiagnostics) {
    writer.Key("diagnosticProvider");
    writer.StartObject();
    writer.Key("identifier");
    writer.String("pmc");
    writer.Key("interFileDependencies");
    writer.Bool(true);
    writer.Key("workspaceDiagnostics");
    writer.Bool(true);
    writer.EndObject();
  }
  writer.EndObject();
  writer.Key("serverInfo");
  writer.StartObject();
  writer.Key("name");
  writer.String("pmc-host");
  writer.Key("version");
  writer.String(PMC_CFG_API_VERSION_TEXT);
  writer.EndObject();
  writer.EndObject();
}
}  // namespace

Server::Server(const SessionOptions& options, const EntryPoints& entryPoints, std::FILE* output)
    : options(options), entryPoints(entryPoints), output(output) {
  workspace.documents = &documents;
  workspace.diagnostics = &diagnostics;
}

int Server::run(FrameReader& input) {
  for (;;) {
    // The messages that have arrived together, up to a bound: a cancellation among them reaches
    // a request before that request is handled.
    std::vector<std::string> batch;
    std::string body;
    const FrameReader::Status status = input.next(body);
    if (status != FrameReader::Status::message) return endOfInput(status);
    batch.push_back(std::move(body));
    while (batch.size() < maxBatch && input.messageBuffered()) {
      if (input.next(body) != FrameReader::Status::message) break;
      batch.push_back(std::move(body));
    }
    std::vector<Json> messages(batch.size());
    std::vector<bool> parsed(batch.size());
    // The ids of the batch's requests received so far, none of them answered yet: only those
    // can be cancelled.
    std::set<std::string> waiting;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      parsed[i] = parseMessage(batch[i], messages[i]);
      std::string().swap(batch[i]);  // the document holds what is needed
      if (!parsed[i]) continue;
      noteCancellation(messages[i], waiting);
      if (member(&messages[i], "method") != nullptr && member(&messages[i], "id") != nullptr)
        waiting.insert(idText(messages[i]));
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      std::optional<int> exit;
      try {
        exit = handle(messages[i], parsed[i]);
      } catch (const std::bad_alloc&) {
        // The message is lost, the server goes on: the next one may need less.
        std::fputs("pmc-host lsp: out of memory while handling a message\n", stderr);
        if (parsed[i]) respondError(idText(messages[i]), internalError, "out of memory");
      }
      if (exit) return *exit;
    }
    requestDueCheck();
    // Every request of the batch is answered: no cancellation is left to match.
    cancelled.clear();
  }
}

int Server::endOfInput(FrameReader::Status status) {
  switch (status) {
    case FrameReader::Status::badHeader:
      std::fputs("pmc-host lsp: a message without a valid Content-Length; stopping\n", stderr);
      respondError("null", parseError, "no valid Content-Length header");
      break;
    case FrameReader::Status::tooLarge:
      std::fputs("pmc-host lsp: a message above 64 MiB; stopping\n", stderr);
      respondError("null", parseError, "Content-Length above the limit of 64 MiB");
      break;
    case FrameReader::Status::truncated:
      std::fputs("pmc-host lsp: the input ended inside a message\n", stderr);
      break;
    default:
      std::fputs("pmc-host lsp: the input ended without \"exit\"\n", stderr);
      break;
  }
  return 1;
}

void Server::noteCancellation(const Json& message, const std::set<std::string>& waiting) {
  if (stringMember(&message, "method") != "$/cancelRequest") return;
  const rapidjson::Value* params = member(&message, "params");
  if (params == nullptr) return;
  // A request already answered, or not received yet, has nothing left to cancel.
  const std::string id = idText(*params);
  if (waiting.count(id) != 0) cancelled.insert(id);
}

std::optional<int> Server::handle(const Json& message, bool parsed) {
  if (!parsed) {
    respondError("null", parseError, "the message is not JSON");
    return std::nullopt;
  }
  const rapidjson::Value* method = member(&message, "method");
  const rapidjson::Value* version = member(&message, "jsonrpc");
  const bool hasId = member(&message, "id") != nullptr;
  if (!message.IsObject() || method == nullptr || !method->IsString() || version == nullptr ||
      !version->IsString() || std::string(version->GetString()) != "2.0") {
    if (message.IsObject() && method == nullptr && hasId &&
        (member(&message, "result") != nullptr || member(&message, "error") != nullptr)) {
      handleResponse(message);
      return std::nullopt;
    }
    respondError(idText(message), invalidRequest, "not a JSON-RPC 2.0 request");
    return std::nullopt;
  }
  const std::string name(method->GetString(), method->GetStringLength());
  const rapidjson::Value* params = member(&message, "params");
  if (!hasId) {
    if (name == "exit") return shutDown ? 0 : 1;
    if (initialized && !shutDown && !workspaceNotification(name, params))
      syncDocument(name, params);
    return std::nullopt;
  }
  const std::string id = idText(message);
  if (cancelled.erase(id) != 0) {
    respondError(id, requestCancelled, "cancelled");
  } else if (shutDown) {
    respondError(id, invalidRequest, "the server is shut down");
  } else if (name == "initialize") {
    initialize(id, params);
  } else if (!initialized) {
    respondError(id, serverNotInitialized, "the server is not initialised");
  } else {
    requestDueCheck();
    handleRequest(id, name, params);
  }
  return std::nullopt;
}

void Server::handleRequest(const std::string& id, const std::string& name,
                           const rapidjson::Value* params) {
  if (name == "shutdown") {
    checks->stop();
    shutDown = true;
    respond(id, [](JsonWriter& writer) { writer.Null(); });
    return;
  }
  for (const Feature& feature : features) {
    if (feature.method == name) {
      respond(id, [&](JsonWriter& writer) { feature.answer(workspace, params, writer); });
      return;
    }
  }
  for (const RefusingFeature& feature : refusingFeatures) {
    if (feature.method != name) continue;
    rapidjson::StringBuffer buffer;
    JsonWriter answer(buffer);
    RequestError error;
    if (!feature.answer(workspace, params, answer, error)) {
      respondError(id, error.code, error.message);
      return;
    }
    respond(id, [&](JsonWriter& writer) {
      writer.RawValue(buffer.GetString(), buffer.GetSize(), rapidjson::kObjectType);
    });
    return;
  }
  respondError(id, methodNotFound, "unknown method \"" + name + "\"");
}

void Server::initialize(const std::string& id, const rapidjson::Value* params) {
  if (initialized) {
    respondError(id, invalidRequest, "initialize was sent twice");
    return;
  }
  const rapidjson::Value* offered =
      member(member(member(params, "capabilities"), "general"), "positionEncodings");
  if (offered != nullptr && offered->IsArray()) {
    for (const rapidjson::Value& value : offered->GetArray()) {
      if (value.IsString() && std::string(value.GetString()) == "utf-8")
        workspace.encoding = Encoding::utf8;
    }
  }
  // Hover in the first of its formats the client offers that the server writes.
  const rapidjson::Value* hoverFormats = member(
      member(member(member(params, "capabilities"), "textDocument"), "hover"), "contentFormat");
  if (hoverFormats != nullptr && hoverFormats->IsArray()) {
    for (const rapidjson::Value& value : hoverFormats->GetArray()) {
      if (!value.IsString()) continue;
      const std::string format(value.GetString(), value.GetStringLength());
      if (format == "markdown" || format == "plaintext") {
        workspace.markdownHover = format == "markdown";
        break;
      }
    }
  }
  const rapidjson::Value* capabilities = member(params, "capabilities");
  pullDiagnostics = member(member(capabilities, "textDocument"), "diagnostic") != nullptr;
  const rapidjson::Value* refresh =
      member(member(member(capabilities, "workspace"), "diagnostics"), "refreshSupport");
  refreshDiagnostics = refresh != nullptr && refresh->IsTrue();
  const rapidjson::Value* dynamic = member(
      member(member(capabilities, "workspace"), "didChangeWatchedFiles"), "dynamicRegistration");
  watchedFiles = dynamic != nullptr && dynamic->IsTrue();
  const rapidjson::Value* asks = member(member(capabilities, "workspace"), "configuration");
  configuration = asks != nullptr && asks->IsTrue();
  const rapidjson::Value* client = member(member(params, "capabilities"), "textDocument");
  workspace.hierarchicalSymbols =
      flagSet(client, {"documentSymbol", "hierarchicalDocumentSymbolSupport"});
  workspace.prepareRename = flagSet(client, {"rename", "prepareSupport"});
  workspace.versionedEdits =
      flagSet(member(params, "capabilities"), {"workspace", "workspaceEdit", "documentChanges"});
  workspace.configPathByLookup = options.configDir.empty();
  // The workspace: its first folder, else the root URI, else the root path.
  const rapidjson::Value* folders = member(params, "workspaceFolders");
  if (folders != nullptr && folders->IsArray() && !folders->Empty())
    root = systemPathOfUri(stringMember(&(*folders)[0], "uri"));
  if (root.empty()) root = systemPathOfUri(stringMember(params, "rootUri"));
  if (root.empty()) root = pathOfUtf8(stringMember(params, "rootPath"));
  initialTop = stringMember(member(params, "initializationOptions"), "topLevelFile");
  initialProject = stringMember(member(params, "initializationOptions"), "projectFile");
  workspace.rulePage = findRulePage();
  initialized = true;
  respond(id, [&](JsonWriter& writer) { writeCapabilities(writer, workspace, pullDiagnostics); });
  startChecks({settingPath(initialTop.empty() ? "trace_sources.xml" : initialTop),
               settingPath(initialProject)});
}

std::string Server::settingPath(const std::string& name) const {
  if (name.empty()) return {};
  std::string path = pathOfUtf8(name);
  if (pmc_cfg_api::pathOfNarrow(path).is_relative() && !root.empty())
    path = root + (windowsPaths ? "\\" : "/") + path;
  return canonicalPath(path);
}

void Server::startChecks(CheckSettings settings) {
  // The check that is due still runs, and is published, before the old checks end; what the new
  // ones no longer reach is cleared by their first.
  if (checks != nullptr) checks->stop();
  workspace.checks = nullptr;
  checks.reset();
  workspace.topFile = settings.topFile;
  workspace.projectFile = settings.projectFile;
  std::fprintf(stderr, "pmc-host lsp: checking %s\n", workspace.topFile.c_str());
  checks = std::make_unique<CheckScheduler>(
      options, entryPoints, std::move(settings), documents,
      [this](const CheckedTexts& checked, const DocumentStore::Snapshot& texts) {
        const std::vector<DiagnosticsBook::FileDiagnostics> changed =
            diagnostics.record(workspace, checked, texts);
        if (!pullDiagnostics) {
          publishDiagnostics(output, changed);
        } else if (refreshDiagnostics && !changed.empty()) {
          // The answer needs no handling: an id the server does not await is dropped.
          sendRequest("workspace/diagnostic/refresh", [](JsonWriter& writer) { writer.Null(); });
        }
      });
  workspace.checks = checks.get();
  checks->watchFiles(filesWatched);
  checks->start();
}

bool Server::workspaceNotification(const std::string& name, const rapidjson::Value* params) {
  if (name == "initialized") {
    if (configuration) requestSettings();
    if (watchedFiles) watchFiles();
  } else if (name == "workspace/didChangeWatchedFiles") {
    checks->filesChanged();
  } else if (name == "workspace/didChangeConfiguration") {
    // A client that answers workspace/configuration is asked; another sends its settings here.
    if (configuration) {
      requestSettings();
    } else {
      applySettings(member(member(params, "settings"), "pmc"));
    }
  } else {
    return false;
  }
  return true;
}

void Server::requestSettings() {
  const std::string id = sendRequest("workspace/configuration", [&](JsonWriter& writer) {
    writer.StartObject();
    writer.Key("items");
    writer.StartArray();
    writer.StartObject();
    if (!root.empty()) {
      writer.Key("scopeUri");
      writeText(writer, uriOfSystemPath(root));
    }
    writer.Key("section");
    writer.String("pmc");
    writer.EndObject();
    writer.EndArray();
    writer.EndObject();
  });
  awaited[id] = "workspace/configuration";
}

void Server::applySettings(const rapidjson::Value* pmc) {
  std::string top = stringMember(pmc, "topLevelFile");
  if (top.empty()) top = initialTop.empty() ? "trace_sources.xml" : initialTop;
  std::string project = stringMember(pmc, "projectFile");
  if (project.empty()) project = initialProject;
  CheckSettings settings{settingPath(top), settingPath(project)};
  if (checks != nullptr && settings.topFile == checks->getSettings().topFile &&
      settings.projectFile == checks->getSettings().projectFile)
    return;
  startChecks(std::move(settings));
}

void Server::watchFiles() {
  // The XML files anywhere in the workspace, the project file and baseline (TOML), and the
  // scripts its sources name by their file names, wherever the lookup finds them.
  std::set<std::string> globs{"**/*.xml", "**/*.toml"};
  const std::shared_ptr<const CheckedTexts> check = checks->latestCheck();
  if (check != nullptr) {
    const auto addName = [&](const std::string& path) {
      const std::size_t cut = path.find_last_of("/\\");
      const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
      if (!name.empty()) globs.insert("**/" + name);
    };
    for (const CheckedSource& source : check->report.sources) {
      if (!source.script.empty()) addName(source.script);
      for (const CheckProblem& problem : source.problems) {
        if (problem.rule == "PMC503" && !problem.lookup.empty()) addName(problem.lookup);
      }
    }
  }
  const std::string id = sendRequest("client/registerCapability", [&](JsonWriter& writer) {
    writer.StartObject();
    writer.Key("registrations");
    writer.StartArray();
    writer.StartObject();
    writer.Key("id");
    writer.String("pmc-watched-files");
    writer.Key("method");
    writer.String("workspace/didChangeWatchedFiles");
    writer.Key("registerOptions");
    writer.StartObject();
    writer.Key("watchers");
    writer.StartArray();
    for (const std::string& glob : globs) {
      writer.StartObject();
      writer.Key("globPattern");
      writeText(writer, glob);
      writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    writer.EndObject();
    writer.EndArray();
    writer.EndObject();
  });
  awaited[id] = "client/registerCapability";
  // From here on the client tells of every change on disk, unless it refuses.
  filesWatched = true;
  checks->watchFiles(true);
}

void Server::handleResponse(const Json& message) {
  const auto request = awaited.find(idText(message));
  if (request == awaited.end()) return;  // not awaited: nothing to do with it
  const std::string method = request->second;
  awaited.erase(request);
  const rapidjson::Value* error = member(&message, "error");
  if (error != nullptr) {
    // Without watchers every check reads the files from disk, as it does anyway; without
    // settings the checks keep those of "initialize".
    std::fprintf(stderr, "pmc-host lsp: the client refused %s: %s\n", method.c_str(),
                 stringMember(error, "message").c_str());
    if (method == "client/registerCapability") {
      filesWatched = false;
      if (checks != nullptr) checks->watchFiles(false);
    }
    return;
  }
  if (method == "workspace/configuration") {
    const rapidjson::Value* result = member(&message, "result");
    if (result != nullptr && result->IsArray() && !result->Empty()) applySettings(&(*result)[0]);
  }
}

std::string Server::sendRequest(const char* method, const WriteValue& params) {
  const std::string id = "\"pmc-" + std::to_string(++lastRequest) + "\"";
  output.write(requestMessage(id, method, params));
  return id;
}

void Server::requestDueCheck() {
  if (!checkDue || checks == nullptr) return;
  checkDue = false;
  checks->requestCheck();
}

void Server::syncDocument(const std::string& name, const rapidjson::Value* params) {
  const rapidjson::Value* document = member(params, "textDocument");
  const std::string uri = documentUri(params);
  if (uri.empty()) return;
  bool changed = false;
  if (name == "textDocument/didOpen") {
    const std::string path = systemPathOfUri(uri);
    if (!path.empty()) {
      changed = documents.open(
          Document{uri, canonicalPath(path), stringMember(document, "text"), versionOf(document)});
    }
  } else if (name == "textDocument/didChange") {
    // Full sync: the last change holds the whole text.
    const rapidjson::Value* changes = member(params, "contentChanges");
    if (changes != nullptr && changes->IsArray() && !changes->Empty())
      changed = documents.change(uri, stringMember(&(*changes)[changes->Size() - 1], "text"),
                                 versionOf(document));
  } else if (name == "textDocument/didSave") {
    changed = documents.save(uri);
  } else if (name == "textDocument/didClose") {
    changed = documents.close(uri);
  }
  if (changed) checkDue = true;
}

void Server::respond(const std::string& id, const WriteValue& result) {
  output.write(responseMessage(id, result));
}

void Server::respondError(const std::string& id, int code, const std::string& text) {
  output.write(errorMessage(id, code, text));
}
}  // namespace pmc_harness::lsp

namespace pmc_harness {
int runLanguageServer(const SessionOptions& options, const EntryPoints& entryPoints,
                      FrameReader& input, std::FILE* output) {
  lsp::Server server(options, entryPoints, output);
  return server.run(input);
}
}  // namespace pmc_harness
