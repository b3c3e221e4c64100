#include "tools/pmc_host/lsp_server.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "pmc_cfg_api/version.h"
#include "tools/pmc_host/check_report.h"
#include "tools/pmc_host/check_rules.h"
#include "tools/pmc_host/i_renderer.h"
#include "tools/pmc_host/lsp_text.h"
#include "tools/pmc_host/session.h"
#include "util/executable_directory.h"

namespace pmc_harness {
namespace {
#if defined(_WIN32)
constexpr bool windowsPaths = true;
#else
constexpr bool windowsPaths = false;
#endif

// The protocol's error codes.
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int serverNotInitialized = -32002;
constexpr int requestCancelled = -32800;

using Json = rapidjson::Document;
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The plug-in's output of a session in the server: its log lines go to standard error, and
// nothing else of a session is shown.
class StderrRenderer : public IRenderer {
 public:
  void initResult(bool, const std::string&) override {}
  void apiName(const std::string&) override {}
  void response(const std::string&, int) override {}
  void configuration(int, const qel::Configuration&) override {}
  void applied(int, const std::vector<TaskOutcome>&, const RegisterValues&) override {}
  void savedState(const std::string&) override {}
  void restoreResult(bool) override {}
  void registers(const RegisterValues&) override {}
  void check(const CheckReport&) override {}
  void fixed(const FixResult&) override {}
  void logLine(int, const std::string& text) override { std::fputs(text.c_str(), stderr); }
  void notification(const std::string&) override {}
  void systemLog(const SystemLogMessage&) override {}
};

std::string canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path made = std::filesystem::weakly_canonical(path, error);
  return error ? path : made.string();
}

// The message's "id" as JSON text ("null" when it has none).
std::string idText(const rapidjson::Value& message) {
  if (!message.IsObject()) return "null";
  const auto id = message.FindMember("id");
  if (id == message.MemberEnd() || !(id->value.IsString() || id->value.IsInt64())) return "null";
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  id->value.Accept(writer);
  return buffer.GetString();
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const auto found = object.FindMember(name);
  return found == object.MemberEnd() ? nullptr : &found->value;
}

std::string stringMember(const rapidjson::Value* object, const char* name) {
  if (object == nullptr) return {};
  const rapidjson::Value* value = member(*object, name);
  return value != nullptr && value->IsString()
             ? std::string(value->GetString(), value->GetStringLength())
             : std::string();
}

// checks.md beside the harness: in the build tree's source, or where the install puts the docs.
std::string findRulePage() {
  const std::string directory = pmc_cfg_api::getExecutableDirectory();
  std::error_code error;
  for (const char* candidate :
       {"../share/doc/pmc_cfg_api/checks.md", "../docs/checks.md", "../../docs/checks.md"}) {
    const std::string path = directory + candidate;
    if (std::filesystem::is_regular_file(path, error)) {
      return lsp::uriOfPath(canonical(path), windowsPaths);
    }
  }
  return {};
}

// The anchor of a rule's entry in checks.md: its heading "PMC101 FileNotFound" as GitHub makes it.
std::string ruleAnchor(const std::string& rule, const std::string& name) {
  std::string anchor = rule + "-" + name;
  for (char& c : anchor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return anchor;
}
// One document the editor holds open.
struct Document {
  std::string uri;   // as the client wrote it, so that its diagnostics come back under it
  std::string path;  // canonical
  std::string text;
};

class Server {
 public:
  Server(const Options& options, const EntryPoints& entryPoints, std::FILE* output)
      : options(options), entryPoints(entryPoints), output(output) {}

  ~Server() { stopChecker(); }

  int run(FrameReader& input) {
    for (;;) {
      // The messages that have arrived together: a cancellation among them reaches a request
      // before that request is handled.
      std::vector<std::string> batch;
      std::string body;
      const FrameReader::Status status = input.next(body);
      if (status != FrameReader::Status::message) return endOfInput(status);
      batch.push_back(std::move(body));
      while (input.messageBuffered()) {
        if (input.next(body) != FrameReader::Status::message) break;
        batch.push_back(std::move(body));
      }
      std::vector<Json> messages(batch.size());
      for (std::size_t i = 0; i < batch.size(); ++i) {
        messages[i].Parse(batch[i].data(), batch[i].size());
        noteCancellation(messages[i]);
      }
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (const std::optional<int> exit = handle(messages[i])) return *exit;
      }
    }
  }

 private:
  int endOfInput(FrameReader::Status status) {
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

  void noteCancellation(const Json& message) {
    if (message.HasParseError() || stringMember(&message, "method") != "$/cancelRequest") return;
    const rapidjson::Value* params = member(message, "params");
    if (params == nullptr) return;
    const rapidjson::Value* id = member(*params, "id");
    if (id == nullptr || !(id->IsString() || id->IsInt64())) return;
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    id->Accept(writer);
    cancelled.insert(buffer.GetString());
  }

  // Handles one message; the exit status once the server is to end.
  std::optional<int> handle(const Json& message) {
    if (message.HasParseError()) {
      respondError("null", parseError, "the message is not JSON");
      return std::nullopt;
    }
    const rapidjson::Value* method = member(message, "method");
    const rapidjson::Value* version = member(message, "jsonrpc");
    const bool hasId = member(message, "id") != nullptr;
    if (!message.IsObject() || method == nullptr || !method->IsString() || version == nullptr ||
        !version->IsString() || std::string(version->GetString()) != "2.0") {
      // An answer from the client, to a request this server never makes, is dropped.
      if (message.IsObject() && method == nullptr && hasId &&
          (member(message, "result") != nullptr || member(message, "error") != nullptr))
        return std::nullopt;
      respondError(idText(message), invalidRequest, "not a JSON-RPC 2.0 request");
      return std::nullopt;
    }
    const std::string name(method->GetString(), method->GetStringLength());
    const rapidjson::Value* params = member(message, "params");
    if (!hasId) {
      if (name == "exit") return shutDown ? 0 : 1;
      if (initialized && !shutDown) notify(name, params);
      return std::nullopt;
    }
    const std::string id = idText(message);
    if (cancelled.erase(id) != 0) {
      respondError(id, requestCancelled, "cancelled");
      return std::nullopt;
    }
    if (shutDown) {
      respondError(id, invalidRequest, "the server is shut down");
    } else if (name == "initialize") {
      initialize(id, params);
    } else if (!initialized) {
      respondError(id, serverNotInitialized, "the server is not initialised");
    } else if (name == "shutdown") {
      stopChecker();
      shutDown = true;
      respond(id, "null");
    } else {
      respondError(id, methodNotFound, "unknown method \"" + name + "\"");
    }
    return std::nullopt;
  }

  void initialize(const std::string& id, const rapidjson::Value* params) {
    if (initialized) {
      respondError(id, invalidRequest, "initialize was sent twice");
      return;
    }
    const rapidjson::Value* general = params != nullptr ? member(*params, "capabilities") : nullptr;
    general = general != nullptr ? member(*general, "general") : nullptr;
    const rapidjson::Value* offered =
        general != nullptr ? member(*general, "positionEncodings") : nullptr;
    if (offered != nullptr && offered->IsArray()) {
      for (const rapidjson::Value& value : offered->GetArray()) {
        if (value.IsString() && std::string(value.GetString()) == "utf-8")
          encoding = lsp::Encoding::utf8;
      }
    }
    // The workspace: its first folder, else the root URI, else the root path.
    std::string root;
    const rapidjson::Value* folders =
        params != nullptr ? member(*params, "workspaceFolders") : nullptr;
    if (folders != nullptr && folders->IsArray() && !folders->Empty())
      root = lsp::pathOfUri(stringMember(&(*folders)[0], "uri"), windowsPaths);
    if (root.empty()) root = lsp::pathOfUri(stringMember(params, "rootUri"), windowsPaths);
    if (root.empty()) root = stringMember(params, "rootPath");
    const rapidjson::Value* init =
        params != nullptr ? member(*params, "initializationOptions") : nullptr;
    std::string top = stringMember(init, "topLevelFile");
    if (top.empty()) top = "trace_sources.xml";
    std::filesystem::path topPath(top);
    if (topPath.is_relative() && !root.empty()) topPath = std::filesystem::path(root) / topPath;
    topFile = canonical(topPath.string());
    rulePage = findRulePage();
    initialized = true;
    std::fprintf(stderr, "pmc-host lsp: checking %s\n", topFile.c_str());
    const char* const encodingName = encoding == lsp::Encoding::utf8 ? "utf-8" : "utf-16";
    respond(id, std::string("{\"capabilities\":{\"positionEncoding\":\"") + encodingName +
                    "\",\"textDocumentSync\":{\"openClose\":true,\"change\":1,\"save\":"
                    "{\"includeText\":false}}},\"serverInfo\":{\"name\":\"pmc-host\",\"version\":"
                    "\"" PMC_CFG_API_VERSION_TEXT "\"}}");
    startChecker();
  }

  void notify(const std::string& name, const rapidjson::Value* params) {
    const rapidjson::Value* document =
        params != nullptr ? member(*params, "textDocument") : nullptr;
    const std::string uri = stringMember(document, "uri");
    if (uri.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (name == "textDocument/didOpen") {
      const std::string path = lsp::pathOfUri(uri, windowsPaths);
      if (path.empty()) return;
      documents[uri] = Document{uri, canonical(path), stringMember(document, "text")};
    } else if (name == "textDocument/didChange") {
      const auto open = documents.find(uri);
      const rapidjson::Value* changes = member(*params, "contentChanges");
      if (open == documents.end() || changes == nullptr || !changes->IsArray() || changes->Empty())
        return;
      // Full sync: the last change holds the whole text.
      open->second.text = stringMember(&(*changes)[changes->Size() - 1], "text");
    } else if (name == "textDocument/didSave") {
      if (documents.count(uri) == 0) return;
    } else if (name == "textDocument/didClose") {
      if (documents.erase(uri) == 0) return;
      closed.insert(uri);
    } else {
      return;  // a notification this server does not know
    }
    pending = true;
    wake.notify_one();
  }

  void startChecker() {
    checker = std::thread([this] { checkLoop(); });
  }

  void stopChecker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    if (checker.joinable()) checker.join();
  }

  // Checks whenever something changed, one check at a time: changes that arrive during a check
  // are merged into the one check after it.
  void checkLoop() {
    Options checked = options;
    checked.topFile = std::filesystem::path(topFile).filename().string();
    if (!checked.collateralRoot && checked.configDir.empty())
      checked.collateralRoot = std::filesystem::path(topFile).parent_path().string();
    StderrRenderer renderer;
    Session session(checked, entryPoints, renderer);
    std::string error;
    if (!session.start(error)) {
      std::fprintf(stderr, "pmc-host lsp: %s\n", error.c_str());
      return;
    }
    for (;;) {
      std::vector<std::pair<std::string, std::string>> texts;
      std::vector<Document> open;
      std::set<std::string> gone;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return pending || stopping; });
        // What changed before the end is still checked, so that shutdown follows its answer.
        if (!pending) return;
        pending = false;
        for (const auto& [uri, document] : documents) {
          texts.emplace_back(document.path, document.text);
          open.push_back(document);
        }
        gone.swap(closed);
      }
      const CheckReport report = session.checkTexts(texts);
      for (const std::string& uri : gone) publish(uri, "[]");
      publishAll(report, open);
    }
  }

  void publishAll(const CheckReport& report, const std::vector<Document>& open) {
    std::map<std::string, std::vector<const CheckProblem*>> byPath;
    const auto add = [&](const std::vector<CheckProblem>& problems) {
      for (const CheckProblem& problem : problems) {
        if (!problem.file.empty() && problem.line > 0)
          byPath[canonical(problem.file)].push_back(&problem);
      }
    };
    add(report.problems);
    for (const CheckedSource& source : report.sources) add(source.problems);
    for (const Document& document : open) {
      std::string list = "[";
      for (const CheckProblem* problem : byPath[document.path]) {
        if (list.size() > 1) list += ',';
        list += diagnostic(*problem, document.text);
      }
      publish(document.uri, list + "]");
    }
  }

  std::string diagnostic(const CheckProblem& problem, const std::string& text) const {
    lsp::Place start;
    lsp::Place end;
    lsp::problemRange(text, problem.line, problem.column, problem.replaces, encoding, start, end);
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("range");
    writer.StartObject();
    const auto place = [&](const char* key, const lsp::Place& at) {
      writer.Key(key);
      writer.StartObject();
      writer.Key("line");
      writer.Uint64(at.line);
      writer.Key("character");
      writer.Uint64(at.character);
      writer.EndObject();
    };
    place("start", start);
    place("end", end);
    writer.EndObject();
    writer.Key("severity");
    writer.Int(problem.error ? 1 : 2);
    if (!problem.rule.empty()) {
      writer.Key("code");
      writer.String(problem.rule.c_str());
      const CheckRule* rule = findCheckRule(problem.rule);
      if (!rulePage.empty() && rule != nullptr) {
        writer.Key("codeDescription");
        writer.StartObject();
        writer.Key("href");
        writer.String((rulePage + "#" + ruleAnchor(problem.rule, rule->name)).c_str());
        writer.EndObject();
      }
    }
    writer.Key("source");
    writer.String("pmc");
    writer.Key("message");
    writer.String(problem.text.c_str(), static_cast<rapidjson::SizeType>(problem.text.size()));
    writer.EndObject();
    return buffer.GetString();
  }

  void publish(const std::string& uri, const std::string& list) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.String(uri.c_str(), static_cast<rapidjson::SizeType>(uri.size()));
    write(
        "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":" +
        std::string(buffer.GetString()) + ",\"diagnostics\":" + list + "}}");
  }

  void respond(const std::string& id, const std::string& result) {
    write("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":" + result + "}");
  }

  void respondError(const std::string& id, int code, const std::string& text) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    write("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"error\":{\"code\":" + std::to_string(code) +
          ",\"message\":" + buffer.GetString() + "}}");
  }

  void write(const std::string& body) {
    const std::string framed = frameMessage(body);
    std::lock_guard<std::mutex> lock(writing);
    std::fwrite(framed.data(), 1, framed.size(), output);
    std::fflush(output);
  }

  const Options& options;
  const EntryPoints& entryPoints;
  std::FILE* output;
  std::mutex writing;
  bool initialized = false;
  bool shutDown = false;
  lsp::Encoding encoding = lsp::Encoding::utf16;
  std::string topFile;
  std::string rulePage;             // the URI of checks.md, or empty
  std::set<std::string> cancelled;  // ids of requests cancelled before they were handled

  std::mutex mutex;  // guards what the checker shares with the reader
  std::condition_variable wake;
  std::map<std::string, Document> documents;  // by URI
  std::set<std::string> closed;               // URIs closed since the last check
  bool pending = false;
  bool stopping = false;
  std::thread checker;
};
}  // namespace

int runLanguageServer(const Options& options, const EntryPoints& entryPoints, FrameReader& input,
                      std::FILE* output) {
  Server server(options, entryPoints, output);
  return server.run(input);
}
}  // namespace pmc_harness
