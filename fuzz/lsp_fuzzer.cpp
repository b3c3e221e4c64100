// The language server's handling of a client's messages (framing, JSON-RPC, the documents, the
// checks and every feature), over an in-memory transport, with the plug-in linked in. An input
// is either the bytes a client sends, framed (when it starts with "Content-Length"), or one
// JSON-RPC body a line, each framed with its own length, so that mutated texts, positions and
// cancellations keep their frames. In both, @ROOT@ stands for the URI of a copy of the bundled
// examples, whose files the documents and the checks name.
//
// Whatever it is fed, the server ends with 0 or 1, and what it writes is a sequence of whole
// frames, each a JSON object of JSON-RPC 2.0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_support.h"
#include "pmc_cfg_api/entry_points.h"
#include "report/file_uri.h"
#include "support/temp_dir.h"
#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session_options.h"
#include "tools/lsp/lsp_server.h"
#include "tools/lsp/transport.h"
#include "util/json_text.h"

namespace {
using pmc_fuzz::require;

#if defined(_WIN32)
constexpr bool windowsPaths = true;
#else
constexpr bool windowsPaths = false;
#endif

// A copy of the bundled examples for the process, and its URI.
struct Workspace {
  Workspace() {
    const std::filesystem::path examples =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "examples";
    std::error_code error;
    std::filesystem::copy(examples, folder.path(), std::filesystem::copy_options::recursive, error);
    require(!error, "copy of the bundled examples");
    uri = pmc_cfg_api::fileUriOfPath(folder.path().u8string(), windowsPaths,
                                     pmc_cfg_api::UriColons::encoded);
  }

  pmc_test::TempDir folder{"pmc_fuzz_lsp_"};
  std::string uri;
};

const Workspace& workspace() {
  static const Workspace made;
  return made;
}

pmc_harness::EntryPoints linkedEntryPoints() {
  pmc_harness::EntryPoints entryPoints;
  entryPoints.createSourceConfigApi = createSourceConfigApi;
  entryPoints.setupSourceConfigApiDependency = setupSourceConfigApiDependency;
  entryPoints.setSourceConfigApiFuncPtr = setSourceConfigApiFuncPtr;
  entryPoints.initSourceConfigApi = initSourceConfigApi;
  entryPoints.getSourceConfigApiName = getSourceConfigApiName;
  entryPoints.getSourceConfigApiResponse = getSourceConfigApiResponse;
  entryPoints.deleteSourceConfigApi = deleteSourceConfigApi;
  entryPoints.checkSourceConfigApi = checkSourceConfigApi;
  entryPoints.checkSourceConfigApiTexts = checkSourceConfigApiTexts;
  entryPoints.getSourceConfigApiVersion = getSourceConfigApiVersion;
  return entryPoints;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// What the client sends for `input`.
std::string clientBytes(std::string input) {
  replaceAll(input, "@ROOT@", workspace().uri);
  if (input.rfind("Content-Length", 0) == 0) return input;
  std::string framed;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    framed += pmc_harness::frameMessage(input.substr(start, end - start));
    start = end + 1;
  }
  return framed;
}

// A reader of `bytes` that hands out at most 4096 bytes a read, so that messages arrive in
// several reads and several together.
pmc_harness::FrameReader readerOf(const std::string& bytes) {
  return pmc_harness::FrameReader(
      [&bytes, at = std::size_t{0}](char* into, std::size_t count) mutable {
        const std::size_t n = std::min({count, std::size_t{4096}, bytes.size() - at});
        bytes.copy(into, n, at);
        at += n;
        return static_cast<long long>(n);
      });
}

std::string readAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, got);
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const pmc_harness::EntryPoints entryPoints = linkedEntryPoints();
  const std::string input = clientBytes(pmc_fuzz::text(data, size));
  std::FILE* output = std::tmpfile();
  require(output != nullptr, "a temporary file for the server's output");
  const pmc_harness::SessionOptions options;
  pmc_harness::FrameReader reader = readerOf(input);
  const int status = pmc_harness::runLanguageServer(options, entryPoints, reader, output);
  const std::string written = readAll(output);
  std::fclose(output);
  require(status == 0 || status == 1, "the server ends with 0 or 1");

  pmc_harness::FrameReader answers = readerOf(written);
  std::string body;
  pmc_harness::FrameReader::Status read;
  while ((read = answers.next(body)) == pmc_harness::FrameReader::Status::message) {
    const pmc_fuzz::FailureContext context("message", body);
    rapidjson::Document message;
    require(pmc_cfg_api::parseJson(body, message) && message.IsObject(),
            "every message is a JSON object");
    const auto* version = pmc_cfg_api::findStringMember(message, "jsonrpc");
    require(version != nullptr && std::string(version->GetString()) == "2.0",
            "every message is JSON-RPC 2.0");
  }
  require(read == pmc_harness::FrameReader::Status::end, "the output is whole frames");
  return 0;
}
