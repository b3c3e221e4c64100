#include "tools/lsp/lsp_server.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "config/format.h"
#include "pmc_cfg_api/version.h"
#include "tools/check/check_report.h"
#include "tools/check/check_rules.h"
#include "tools/check/fix_files.h"
#include "tools/host_sim/session.h"
#include "tools/host_sim/session_events.h"
#include "tools/lsp/lsp_cursor.h"
#include "tools/lsp/lsp_text.h"
#include "util/executable_directory.h"
#include "util/host_path.h"

namespace pmc_harness {
namespace {
namespace config = pmc_cfg_api::config;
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

using pmc_cfg_api::canonicalPath;
using pmc_cfg_api::pathOfUtf8;
using Json = rapidjson::Document;
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// What the host reports during the server's session: the plug-in's log lines go to standard
// error, and nothing else is shown.
class StderrEvents final : public ISessionEvents {
 public:
  void logLine(int, const std::string& text) override { std::fputs(text.c_str(), stderr); }
  void notification(const std::string&) override {}
  void systemLog(const SystemLogMessage&) override {}
};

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

// The file URI of the system's narrow `path`, which is absolute.
std::string uriOfSystemPath(const std::string& path) {
  return lsp::uriOfPath(pmc_cfg_api::utf8OfPath(path), windowsPaths);
}

// checks.md beside the harness: in the build tree's source, or where the install puts the docs.
std::string findRulePage() {
  const std::string directory = pmc_cfg_api::getExecutableDirectory();
  std::error_code error;
  for (const char* candidate :
       {"../share/doc/pmc_cfg_api/checks.md", "../docs/checks.md", "../../docs/checks.md"}) {
    const std::string path = directory + candidate;
    if (std::filesystem::is_regular_file(path, error)) {
      return uriOfSystemPath(canonicalPath(path));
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
void writePlace(JsonWriter& writer, const char* key, const lsp::Place& at) {
  writer.Key(key);
  writer.StartObject();
  writer.Key("line");
  writer.Uint64(at.line);
  writer.Key("character");
  writer.Uint64(at.character);
  writer.EndObject();
}

void writeRange(JsonWriter& writer, const lsp::Place& start, const lsp::Place& end) {
  writer.Key("range");
  writer.StartObject();
  writePlace(writer, "start", start);
  writePlace(writer, "end", end);
  writer.EndObject();
}

void writeText(JsonWriter& writer, const std::string& text) {
  writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// The description of element `name` inside `parents` (the outermost first) of a file of
// `format`; null where the format knows no such element. The register sets of a source's file
// are described by the register-set format.
const config::ElementFormat* describeElement(const config::FileFormat& format,
                                             const std::vector<std::string>& parents,
                                             const std::string& name) {
  const config::FileFormat* current = &format;
  const config::ElementFormat* element = nullptr;
  for (std::size_t depth = 0; depth <= parents.size(); ++depth) {
    const std::string& step = depth < parents.size() ? parents[depth] : name;
    if (element == nullptr) {
      // The top-level file's root may have any name.
      if (current != &config::sourceListFormat() && step != current->root().name) return nullptr;
      element = &current->root();
      continue;
    }
    if (!element->hasChild(step)) return nullptr;
    if (current == &config::sourceFileFormat() && step == "register_set")
      current = &config::registerSetFormat();
    element = current->element(step);
    if (element == nullptr) return nullptr;
  }
  return element;
}

// Completion kinds of the protocol.
constexpr int classKind = 7;
constexpr int propertyKind = 10;
constexpr int valueKind = 12;

struct Completion {
  std::string label;
  int kind = 0;
  std::string documentation;
};

// What may be written at `cursor` in a file of `format`.
std::vector<Completion> completionsAt(const lsp::Cursor& cursor, const config::FileFormat& format) {
  std::vector<Completion> offered;
  if (cursor.kind == lsp::Cursor::Kind::elementName) {
    if (cursor.parents.empty()) {
      offered.push_back({format.root().name, classKind, format.root().help});
      return offered;
    }
    std::vector<std::string> outer(cursor.parents.begin(), cursor.parents.end() - 1);
    const config::ElementFormat* parent = describeElement(format, outer, cursor.parents.back());
    if (parent == nullptr) return offered;
    for (std::size_t i = 0; i < parent->childCount; ++i) {
      const config::ElementFormat* child =
          describeElement(format, cursor.parents, parent->children[i]);
      offered.push_back({parent->children[i], classKind, child != nullptr ? child->help : ""});
    }
    return offered;
  }
  const config::ElementFormat* element = describeElement(format, cursor.parents, cursor.element);
  if (element == nullptr) return offered;
  if (cursor.kind == lsp::Cursor::Kind::attributeName) {
    for (std::size_t i = 0; i < element->attributeCount; ++i) {
      const config::AttributeFormat& attribute = element->attributes[i];
      // Those written already are not offered again, but for the one being written.
      const std::string* written = cursor.value(attribute.name);
      if (written != nullptr && cursor.attribute != attribute.name) continue;
      offered.push_back({attribute.name, propertyKind, attribute.help});
    }
    return offered;
  }
  if (cursor.kind != lsp::Cursor::Kind::attributeValue) return offered;
  const config::AttributeFormat* attribute = element->attribute(cursor.attribute);
  if (attribute == nullptr) return offered;
  if (attribute->kind == config::ValueKind::setting) {
    for (std::size_t i = 0; i < config::settingCount(); ++i) {
      const config::SettingFormat& setting = config::settings()[i];
      offered.push_back({setting.name, valueKind, setting.help});
    }
    return offered;
  }
  std::vector<std::string_view> choices = config::valueChoices(attribute->kind);
  // A setting's value: the words that setting takes.
  const std::string* settingName = cursor.value("name");
  if (cursor.element == "config" && cursor.attribute == "value" && settingName != nullptr) {
    if (const config::SettingFormat* setting = config::findSetting(*settingName))
      choices = setting->choices;
  }
  for (const std::string_view choice : choices)
    offered.push_back({std::string(choice), valueKind, ""});
  return offered;
}

// The description of what stands at `cursor` in a file of `format`, as Markdown; empty where
// the format describes nothing there.
std::string hoverTextAt(const lsp::Cursor& cursor, const config::FileFormat& format) {
  using Kind = lsp::Cursor::Kind;
  std::vector<std::string> parents = cursor.parents;
  if (cursor.kind == Kind::endTagName && !parents.empty()) parents.pop_back();
  const config::ElementFormat* element = describeElement(format, parents, cursor.element);
  if (element == nullptr || cursor.kind == Kind::text) return {};
  if (cursor.kind == Kind::elementName || cursor.kind == Kind::endTagName)
    return "`" + cursor.element + "` (element)\n\n" + element->help;
  const config::AttributeFormat* attribute = element->attribute(cursor.attribute);
  if (attribute == nullptr) return {};
  if (cursor.kind == Kind::attributeValue) {
    // A setting's name: that setting's description.
    if (attribute->kind != config::ValueKind::setting) return {};
    const std::string* name = cursor.value(cursor.attribute);
    const config::SettingFormat* setting = name != nullptr ? config::findSetting(*name) : nullptr;
    if (setting == nullptr) return {};
    return "`" + std::string(setting->name) + "` (setting): " + setting->values + "\n\n" +
           setting->help;
  }
  std::string text = "`" + cursor.attribute + "` (attribute of `" + cursor.element + "`, ";
  text += attribute->required ? "required" : "optional";
  if (attribute->defaultValue != nullptr && *attribute->defaultValue != '\0')
    text += std::string(", default `") + attribute->defaultValue + "`";
  return text + ")\n\n" + attribute->help;
}

// The report of one check, with its problems by the canonical path of their files.
struct CheckedTexts {
  CheckReport report;
  std::map<std::string, std::vector<const CheckProblem*>> byPath;

  void sortByFile() {
    const auto add = [&](const std::vector<CheckProblem>& problems) {
      for (const CheckProblem& problem : problems) {
        if (!problem.file.empty() && problem.line > 0)
          byPath[canonicalPath(problem.file)].push_back(&problem);
      }
    };
    add(report.problems);
    for (const CheckedSource& source : report.sources) add(source.problems);
  }

  const std::vector<const CheckProblem*>& problemsOf(const std::string& path) const {
    static const std::vector<const CheckProblem*> noProblems;
    const auto found = byPath.find(path);
    return found == byPath.end() ? noProblems : found->second;
  }
};

// One document the editor holds open.
struct Document {
  std::string uri;   // as the client wrote it, so that its diagnostics come back under it
  std::string path;  // canonical
  std::string text;
};

class Server {
 public:
  Server(const SessionOptions& options, const EntryPoints& entryPoints, std::FILE* output)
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
    } else if (name == "textDocument/codeAction") {
      respond(id, codeActions(params));
    } else if (name == "textDocument/completion") {
      respond(id, completion(params));
    } else if (name == "textDocument/hover") {
      respond(id, hover(params));
    } else if (name == "textDocument/definition") {
      respond(id, definition(params));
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
    topFile = pathOfUtf8(top);
    if (std::filesystem::path(topFile).is_relative() && !root.empty())
      topFile = pathOfUtf8(root) + (windowsPaths ? "\\" : "/") + topFile;
    topFile = canonicalPath(topFile);
    rulePage = findRulePage();
    initialized = true;
    std::fprintf(stderr, "pmc-host lsp: checking %s\n", topFile.c_str());
    const char* const encodingName = encoding == lsp::Encoding::utf8 ? "utf-8" : "utf-16";
    respond(id, std::string("{\"capabilities\":{\"positionEncoding\":\"") + encodingName +
                    "\",\"textDocumentSync\":{\"openClose\":true,\"change\":1,\"save\":"
                    "{\"includeText\":false}},\"codeActionProvider\":{\"codeActionKinds\":"
                    "[\"quickfix\"]},\"completionProvider\":{\"triggerCharacters\":"
                    "[\"<\",\" "
                    "\",\"\\\"\"]},\"hoverProvider\":true,\"definitionProvider\":true},"
                    "\"serverInfo\":{\"name\":\"pmc-host\",\"version\":"
                    "\"" PMC_CFG_API_VERSION_TEXT "\"}}");
    startChecker();
  }

  // The open document that `params` names, with what stands at its position; null for a
  // document that is not open.
  const Document* documentAt(const rapidjson::Value* params, std::size_t& offset) {
    const rapidjson::Value* document =
        params != nullptr ? member(*params, "textDocument") : nullptr;
    const auto open = documents.find(stringMember(document, "uri"));
    if (open == documents.end()) return nullptr;
    lsp::Place place;
    const rapidjson::Value* position = params != nullptr ? member(*params, "position") : nullptr;
    const rapidjson::Value* line = position != nullptr ? member(*position, "line") : nullptr;
    const rapidjson::Value* character =
        position != nullptr ? member(*position, "character") : nullptr;
    if (line != nullptr && line->IsUint64()) place.line = line->GetUint64();
    if (character != nullptr && character->IsUint64()) place.character = character->GetUint64();
    offset = lsp::offsetOfPlace(open->second.text, place, encoding);
    return &open->second;
  }

  // The check of the texts as the client last sent them: waits for it when one is due.
  std::shared_ptr<const CheckedTexts> latestCheck() {
    std::unique_lock<std::mutex> lock(mutex);
    checkedAll.wait(lock, [&] { return (!pending && !checking) || !checkerRunning; });
    return lastCheck;
  }

  const config::FileFormat& formatOf(const Document& document) const {
    return document.path == topFile ? config::sourceListFormat() : config::sourceFileFormat();
  }

  // The quick fixes of the diagnostics that the client names: each problem of the last check at
  // a diagnostic's code and line with a sure fix that the document's text still allows.
  std::string codeActions(const rapidjson::Value* params) {
    const rapidjson::Value* document =
        params != nullptr ? member(*params, "textDocument") : nullptr;
    const auto open = documents.find(stringMember(document, "uri"));
    const rapidjson::Value* context = params != nullptr ? member(*params, "context") : nullptr;
    const rapidjson::Value* given = context != nullptr ? member(*context, "diagnostics") : nullptr;
    const std::shared_ptr<const CheckedTexts> checked = latestCheck();
    if (open == documents.end() || given == nullptr || !given->IsArray() || checked == nullptr)
      return "[]";
    const Document& shown = open->second;
    const std::vector<const CheckProblem*>& problems = checked->problemsOf(shown.path);
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    for (const rapidjson::Value& diagnostic : given->GetArray()) {
      const std::string code = stringMember(&diagnostic, "code");
      const rapidjson::Value* range = member(diagnostic, "range");
      const rapidjson::Value* start = range != nullptr ? member(*range, "start") : nullptr;
      const rapidjson::Value* line = start != nullptr ? member(*start, "line") : nullptr;
      if (code.empty() || line == nullptr || !line->IsUint64()) continue;
      for (const CheckProblem* problem : problems) {
        if (problem->rule != code || problem->line != line->GetUint64() + 1 ||
            !hasSureFix(*problem))
          continue;
        std::vector<TextChange> changes;
        std::string reason;
        if (!planFix(*problem, shown.text, changes, reason)) continue;
        writer.StartObject();
        writer.Key("title");
        writeText(writer,
                  "Change \"" + problem->replaces + "\" to \"" + problem->suggestion + "\"");
        writer.Key("kind");
        writer.String("quickfix");
        writer.Key("diagnostics");
        writer.StartArray();
        diagnostic.Accept(writer);
        writer.EndArray();
        writer.Key("isPreferred");
        writer.Bool(true);
        writer.Key("edit");
        writer.StartObject();
        writer.Key("changes");
        writer.StartObject();
        writer.Key(shown.uri.c_str(), static_cast<rapidjson::SizeType>(shown.uri.size()));
        writer.StartArray();
        for (const TextChange& change : changes) {
          writer.StartObject();
          writeRange(writer, lsp::placeOfOffset(shown.text, change.offset, encoding),
                     lsp::placeOfOffset(shown.text, change.offset + change.length, encoding));
          writer.Key("newText");
          writeText(writer, change.text);
          writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        writer.EndObject();
        writer.EndObject();
      }
    }
    writer.EndArray();
    return buffer.GetString();
  }

  std::string completion(const rapidjson::Value* params) {
    std::size_t offset = 0;
    const Document* document = documentAt(params, offset);
    if (document == nullptr) return "null";
    const lsp::Cursor cursor = lsp::cursorAt(document->text, offset);
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("isIncomplete");
    writer.Bool(false);
    writer.Key("items");
    writer.StartArray();
    for (const Completion& item : completionsAt(cursor, formatOf(*document))) {
      writer.StartObject();
      writer.Key("label");
      writeText(writer, item.label);
      writer.Key("kind");
      writer.Int(item.kind);
      if (!item.documentation.empty()) {
        writer.Key("documentation");
        writeText(writer, item.documentation);
      }
      writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return buffer.GetString();
  }

  std::string hover(const rapidjson::Value* params) {
    std::size_t offset = 0;
    const Document* document = documentAt(params, offset);
    if (document == nullptr) return "null";
    const lsp::Cursor cursor = lsp::cursorAt(document->text, offset);
    const std::string text = hoverTextAt(cursor, formatOf(*document));
    if (text.empty()) return "null";
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("contents");
    writer.StartObject();
    writer.Key("kind");
    writer.String("markdown");
    writer.Key("value");
    writeText(writer, text);
    writer.EndObject();
    writeRange(writer, lsp::placeOfOffset(document->text, cursor.wordStart, encoding),
               lsp::placeOfOffset(document->text, cursor.wordEnd, encoding));
    writer.EndObject();
    return buffer.GetString();
  }

  // The file that a name under the position leads to, as the last check found it: a source's
  // file from its "configPath" in the top-level file, a script from its "name" in a source's file.
  std::string definition(const rapidjson::Value* params) {
    std::size_t offset = 0;
    const Document* document = documentAt(params, offset);
    if (document == nullptr) return "null";
    const lsp::Cursor cursor = lsp::cursorAt(document->text, offset);
    if (cursor.kind != lsp::Cursor::Kind::attributeValue) return "null";
    const std::shared_ptr<const CheckedTexts> checked = latestCheck();
    if (checked == nullptr) return "null";
    const CheckReport* report = &checked->report;
    std::string target;
    if (document->path == topFile) {
      // The sources stand in the report in the order of their elements.
      if (cursor.element == "trace_source" && cursor.attribute == "configPath" &&
          cursor.sameNameBefore < report->sources.size())
        target = report->sources[cursor.sameNameBefore].file;
    } else if (cursor.element == "script" && cursor.attribute == "name") {
      for (const CheckedSource& source : report->sources) {
        if (!source.file.empty() && canonicalPath(source.file) == document->path)
          target = source.script;
      }
    }
    if (target.empty()) return "null";
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("uri");
    writeText(writer, uriOfSystemPath(canonicalPath(target)));
    writeRange(writer, lsp::Place{}, lsp::Place{});
    writer.EndObject();
    return buffer.GetString();
  }

  void notify(const std::string& name, const rapidjson::Value* params) {
    const rapidjson::Value* document =
        params != nullptr ? member(*params, "textDocument") : nullptr;
    const std::string uri = stringMember(document, "uri");
    if (uri.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (name == "textDocument/didOpen") {
      const std::string path = pathOfUtf8(lsp::pathOfUri(uri, windowsPaths));
      if (path.empty()) return;
      documents[uri] = Document{uri, canonicalPath(path), stringMember(document, "text")};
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
    checkerRunning = true;
    checker = std::thread([this] {
      // Nothing may leave the thread: without a checker the server still answers, with no new
      // diagnostics.
      try {
        checkLoop();
      } catch (const std::exception& exception) {
        std::fprintf(stderr, "pmc-host lsp: checks stopped: %s\n", exception.what());
      } catch (...) {
        std::fputs("pmc-host lsp: checks stopped\n", stderr);
      }
      std::lock_guard<std::mutex> lock(mutex);
      checkerRunning = false;
      checkedAll.notify_all();
    });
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
    SessionOptions checked = options;
    useTopLevelPath(checked, topFile);
    StderrEvents events;
    Session session(checked, entryPoints, events);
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
        checking = true;
        for (const auto& [uri, document] : documents) {
          texts.emplace_back(document.path, document.text);
          open.push_back(document);
        }
        gone.swap(closed);
      }
      auto checked = std::make_shared<CheckedTexts>();
      checked->report = session.checkTexts(texts);
      checked->sortByFile();
      for (const std::string& uri : gone) publish(uri, "[]");
      publishAll(*checked, open);
      // A request that needs the check is answered after the diagnostics it goes with.
      {
        std::lock_guard<std::mutex> lock(mutex);
        lastCheck = checked;
        checking = false;
      }
      checkedAll.notify_all();
    }
  }

  void publishAll(const CheckedTexts& checked, const std::vector<Document>& open) {
    for (const Document& document : open) {
      std::string list = "[";
      for (const CheckProblem* problem : checked.problemsOf(document.path)) {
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
    writeRange(writer, start, end);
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
    writeText(writer, problem.text);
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

  const SessionOptions& options;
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
  std::shared_ptr<const CheckedTexts> lastCheck;
  bool pending = false;   // a change that no check has seen yet
  bool checking = false;  // a check is running
  bool checkerRunning = false;
  std::condition_variable checkedAll;  // no change is left unchecked, or the checker ended
  bool stopping = false;
  std::thread checker;
};
}  // namespace

int runLanguageServer(const SessionOptions& options, const EntryPoints& entryPoints,
                      FrameReader& input, std::FILE* output) {
  Server server(options, entryPoints, output);
  return server.run(input);
}
}  // namespace pmc_harness
