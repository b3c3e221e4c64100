// The language server: its framing, its positions and its cursor on their own (tables of cases),
// and recorded sessions of framed bytes (lsp_sessions/NAME.in) run against the built harness,
// whose answers must be those of NAME.out (PMC_LSP_RECORD=1 writes them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/zephalon_api.h"
#include "pmc_cfg_api/entry_points.h"
#include "report/file_uri.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "tools/check/policy.h"
#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session.h"
#include "tools/host_sim/session_options.h"
#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/cursor.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/features/code_action.h"
#include "tools/lsp/features/xml_elements.h"
#include "tools/lsp/lsp_server.h"
#include "tools/lsp/lsp_text.h"
#include "tools/lsp/protocol.h"
#include "tools/lsp/transport.h"
#include "util/file_text.h"
#include "util/host_path.h"
#include "util/json_text.h"
#include "util/utf8_text.h"

namespace {
using pmc_harness::FrameReader;
namespace lsp = pmc_harness::lsp;

#if defined(_WIN32)
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// A reader of `input` that hands out at most `chunk` bytes a read.
FrameReader readerOf(const std::string& input, std::size_t chunk) {
  auto at = std::make_shared<std::size_t>(0);
  return FrameReader([input, chunk, at](char* into, std::size_t count) -> long long {
    const std::size_t n = std::min({count, chunk, input.size() - *at});
    input.copy(into, n, *at);
    *at += n;
    return static_cast<long long>(n);
  });
}

TEST(LspFramingTest, MessagesAreCutByTheirByteCountAndFaultsStopTheStream) {
  using Status = FrameReader::Status;
  const struct {
    const char* what;
    std::string input;
    std::vector<std::string> bodies;
    Status last;
  } cases[] = {
      {"two messages",
       "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]",
       {"{}", "[1]"},
       Status::end},
      {"a byte count, not characters",
       "Content-Length: 4\r\n\r\n\"\xC3\xA9\"",
       {"\"\xC3\xA9\""},
       Status::end},
      {"unknown headers ignored, any case",
       "content-length:2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
       {"{}"},
       Status::end},
      {"no Content-Length", "X: 1\r\n\r\n{}", {}, Status::badHeader},
      {"a length that is no number", "Content-Length: 1e3\r\n\r\n{}", {}, Status::badHeader},
      {"a negative length", "Content-Length: -1\r\n\r\n{}", {}, Status::badHeader},
      {"above the limit", "Content-Length: 99999999999999999999999\r\n\r\n", {}, Status::tooLarge},
      {"the end inside a body", "Content-Length: 10\r\n\r\n{}", {}, Status::truncated},
      {"the end inside a header", "Content-Len", {}, Status::truncated},
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{65536}}) {
      SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
      FrameReader reader = readerOf(c.input, chunk);
      std::vector<std::string> bodies;
      std::string body;
      Status status;
      while ((status = reader.next(body)) == Status::message) bodies.push_back(body);
      EXPECT_EQ(bodies, c.bodies);
      EXPECT_EQ(status, c.last);
    }
  }
  EXPECT_EQ(pmc_harness::frameMessage("{}"), "Content-Length: 2\r\n\r\n{}");
}

TEST(LspTextTest, RangesCountUnitsOfTheEncodingOnLinesEndedAnyWay) {
  const struct {
    const char* what;
    std::string text;
    std::size_t line, column;
    std::string replaces;
    lsp::Encoding encoding;
    std::size_t startLine, start, end;
  } cases[] = {
      {"a name, LF", "a\n<b name=\"x\"/>", 2, 10, "", lsp::Encoding::utf16, 1, 9, 10},
      {"CRLF", "a\r\n<b name=\"xy\"/>", 2, 10, "", lsp::Encoding::utf16, 1, 9, 11},
      {"lone CR", "a\r\r<b name=\"xy\"/>", 3, 10, "", lsp::Encoding::utf16, 2, 9, 11},
      {"two-byte characters, UTF-16", "<!--\xC3\xA9\xC3\xA9--><x a=\"\xC3\xA9z\"/>", 1, 16, "",
       lsp::Encoding::utf16, 0, 15, 17},
      {"two-byte characters, UTF-8", "<!--\xC3\xA9\xC3\xA9--><x a=\"\xC3\xA9z\"/>", 1, 16, "",
       lsp::Encoding::utf8, 0, 17, 20},
      {"beyond the BMP takes two UTF-16 units", "\xF0\x9F\x98\x80<x/>", 1, 3, "",
       lsp::Encoding::utf16, 0, 3, 4},
      {"the replaced text, spaces and all", "<x a=\"b c\"/>", 1, 7, "b c", lsp::Encoding::utf16, 0,
       6, 9},
      {"replaced text that is not there: the token", "<x a=\"bc\"/>", 1, 7, "zz",
       lsp::Encoding::utf16, 0, 6, 8},
      {"a byte order mark is no character", "\xEF\xBB\xBF<x/>", 1, 2, "", lsp::Encoding::utf8, 0, 1,
       2},
      {"at a quote: one character", "<x a=\"\"/>", 1, 6, "", lsp::Encoding::utf16, 0, 5, 6},
      {"past the line's end", "<x/>", 1, 9, "", lsp::Encoding::utf16, 0, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lsp::Place start;
    lsp::Place end;
    lsp::problemRange(c.text, c.line, c.column, c.replaces, c.encoding, start, end);
    EXPECT_EQ(start.line, c.startLine);
    EXPECT_EQ(end.line, c.startLine);
    EXPECT_EQ(start.character, c.start);
    EXPECT_EQ(end.character, c.end);
  }
}

TEST(LspCursorTest, WhatStandsAtAPositionOfATextBeingWritten) {
  using Kind = lsp::Cursor::Kind;
  // '|' marks the position; it is taken out of the text.
  const struct {
    const char* text;
    Kind kind;
    std::string parents, element, attribute, word;
    std::size_t sameNameBefore;
  } cases[] = {
      {"<a><b>\n  <|", Kind::elementName, "a/b", "", "", "", 0},
      {"<a><b/><|bc x=\"1\"/>", Kind::elementName, "a", "bc", "", "bc", 0},
      {"<a><b x=\"1\" | y=\"2\"/>", Kind::attributeName, "a", "b", "", "", 0},
      {"<a><b x=\"1\" |y=\"2\"/>", Kind::attributeName, "a", "b", "y", "y", 0},
      {"<a><b/><b x=\"1\" y=\"2|3\"/>", Kind::attributeValue, "a", "b", "y", "23", 1},
      {"<a><b x='q|'>", Kind::attributeValue, "a", "b", "x", "q", 0},
      {"<a><b x=\"unclosed|\n<c/>", Kind::attributeValue, "a", "b", "x", "unclosed", 0},
      {"<a><b a=\"x>y\"/><c |", Kind::attributeName, "a", "c", "", "", 0},
      {"<a><!-- <b | --></a>", Kind::text, "", "", "", "", 0},
      {"<a><![CDATA[<b |]]></a>", Kind::text, "", "", "", "", 0},
      {"<a><b></b><c>|</c></a>", Kind::text, "a/c", "", "", "", 0},
      {"<a><b><c></b>|", Kind::text, "a", "", "", "", 0},
      {"<?xml version=\"1.0\"?><a></a|>", Kind::endTagName, "a", "a", "", "a", 0},
      {"<a><b></x></y></b></b>|", Kind::text, "a", "", "", "", 0},
      {"<a><b><a><c></a>|", Kind::text, "a/b", "", "", "", 0},
      {"<a><b><a><c></b>|", Kind::text, "a", "", "", "", 0},
      {"<a><b></a><c>|", Kind::text, "c", "", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    const std::size_t offset = text.find('|');
    text.erase(offset, 1);
    const lsp::Cursor cursor = lsp::cursorAt(text, offset);
    std::string parents;
    for (const std::string& parent : cursor.parents)
      parents += (parents.empty() ? "" : "/") + parent;
    EXPECT_EQ(cursor.kind, c.kind);
    EXPECT_EQ(parents, c.parents);
    EXPECT_EQ(cursor.element, c.element);
    EXPECT_EQ(cursor.attribute, c.attribute);
    EXPECT_EQ(text.substr(cursor.wordStart, cursor.wordEnd - cursor.wordStart), c.word);
    EXPECT_EQ(cursor.sameNameBefore, c.sameNameBefore);
  }
  // Every attribute of the tag is known, those after the position too.
  const lsp::Cursor cursor = lsp::cursorAt("<c name=\"x\" value=\"\"/>", 19);
  ASSERT_NE(cursor.value("name"), nullptr);
  EXPECT_EQ(*cursor.value("name"), "x");
  EXPECT_EQ(cursor.value("other"), nullptr);
}

TEST(LspCursorTest, EndTagsThatCloseNothingLeaveEveryElementOpen) {
  // Deep nesting between many end tags that close nothing, as a text being rewritten has them.
  const std::size_t depth = 20000;
  const std::size_t stray = 80000;
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 == 0 ? "<register>" : "<field>";
  for (std::size_t i = 0; i < stray; ++i) text += "</x>";
  text += "</field><";
  const lsp::Cursor cursor = lsp::cursorAt(text, text.size());
  EXPECT_EQ(cursor.kind, lsp::Cursor::Kind::elementName);
  ASSERT_EQ(cursor.parents.size(), depth - 1);
  EXPECT_EQ(cursor.parents.front(), "register");
  EXPECT_EQ(cursor.parents.back(), "register");
}

// Each element as "name[start,end)^parent{attribute=value@start,end ...}", parent -1 for a root.
std::string describeElements(const std::string& text) {
  std::string described;
  for (const lsp::XmlElement& element : lsp::readXmlElements(text)) {
    described += element.name + "[" + std::to_string(element.start) + "," +
                 std::to_string(element.end) + ")^" +
                 (element.parent == lsp::XmlElement::noParent ? std::string("-1")
                                                              : std::to_string(element.parent)) +
                 "{";
    for (const lsp::XmlAttribute& attribute : element.attributes) {
      described += attribute.name + "=" + attribute.value + "@" +
                   std::to_string(attribute.valueStart) + "," + std::to_string(attribute.valueEnd) +
                   " ";
    }
    described += "} ";
  }
  return described;
}

TEST(LspXmlElementsTest, ElementsWithTheirRangesAndTheValuesAReaderSees) {
  const struct {
    const char* text;
    const char* elements;
  } cases[] = {
      {R"(<a x="1"><b y='&lt;&#65;&#x42;&bad;'/></a>)",
       "a[0,42)^-1{x=1@6,7 } b[9,38)^0{y=<AB&bad;@15,35 } "},
      // Comments, declarations and CDATA sections hold no elements.
      {R"(<?xml version="1.0"?><!-- <c/> --><a><![CDATA[<d/>]]></a>)", "a[34,57)^-1{} "},
      // A text being written: what is left open ends with the text, an unclosed value at its line.
      {"<a><b name=\"x\n</a>", "a[0,18)^-1{} b[3,14)^0{name=x@12,13 } "},
      // An end tag closes the elements left open inside its own; one that closes nothing is
      // passed over.
      {"<a><b><c></x></a>", "a[0,17)^-1{} b[3,13)^0{} c[6,13)^1{} "},
      {"<a/><b/>", "a[0,4)^-1{} b[4,8)^-1{} "},
  };
  for (const auto& c : cases) EXPECT_EQ(describeElements(c.text), c.elements) << c.text;
  EXPECT_EQ(lsp::escapeAttributeValue("a<b\"&'c>", '"'), "a&lt;b&quot;&amp;'c>");
  EXPECT_EQ(lsp::escapeAttributeValue("a<b\"&'c>", '\''), "a&lt;b\"&amp;&apos;c>");
}

TEST(LspTextTest, OffsetsAndPlacesAreInverseInEitherEncoding) {
  // "Ã©" is one UTF-16 unit and two bytes; "ð" two units and four bytes.
  const std::string text = "ab\r\n\xC3\xA9x\xF0\x9F\x98\x80y\rz\n";
  const struct {
    std::size_t offset;
    lsp::Encoding encoding;
    std::size_t line, character;
  } cases[] = {
      {0, lsp::Encoding::utf16, 0, 0},  {2, lsp::Encoding::utf16, 0, 2},
      {4, lsp::Encoding::utf16, 1, 0},  {6, lsp::Encoding::utf16, 1, 1},
      {11, lsp::Encoding::utf16, 1, 4}, {11, lsp::Encoding::utf8, 1, 7},
      {13, lsp::Encoding::utf16, 2, 0}, {15, lsp::Encoding::utf16, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset));
    const lsp::Place place = lsp::placeOfOffset(text, c.offset, c.encoding);
    EXPECT_EQ(place.line, c.line);
    EXPECT_EQ(place.character, c.character);
    EXPECT_EQ(lsp::offsetOfPlace(text, place, c.encoding), c.offset);
  }
  // Past a line's end: that end; past the text's: the text's end.
  EXPECT_EQ(lsp::offsetOfPlace(text, lsp::Place{0, 99}, lsp::Encoding::utf16), 2u);
  EXPECT_EQ(lsp::offsetOfPlace(text, lsp::Place{99, 0}, lsp::Encoding::utf16), text.size());
}

TEST(LspDocumentStoreTest, ChangesToOpenDocumentsOnlyAndClosedOnesOnceInASnapshot) {
  lsp::DocumentStore store;
  EXPECT_FALSE(store.change("file:///a", "lost"));
  EXPECT_FALSE(store.save("file:///a"));
  EXPECT_FALSE(store.close("file:///a"));
  EXPECT_TRUE(store.open({"file:///a", "/a", "<a/>"}));
  EXPECT_TRUE(store.open({"file:///b", "/b", "<b/>"}));
  const std::shared_ptr<const lsp::Document> before = store.find("file:///a");
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(store.change("file:///a", "<a x=\"1\"/>"));
  EXPECT_EQ(before->text, "<a/>");  // a document handed out stays as it was
  EXPECT_EQ(store.find("file:///a")->text, "<a x=\"1\"/>");
  EXPECT_EQ(store.find("file:///a")->path, "/a");
  EXPECT_TRUE(store.save("file:///b"));
  EXPECT_TRUE(store.close("file:///b"));
  EXPECT_EQ(store.find("file:///b"), nullptr);

  lsp::DocumentStore::Snapshot first = store.takeSnapshot();
  ASSERT_EQ(first.open.size(), 1u);
  EXPECT_EQ(first.open[0]->uri, "file:///a");
  EXPECT_EQ(first.closed, std::set<std::string>{"file:///b"});
  EXPECT_TRUE(store.takeSnapshot().closed.empty());
}

TEST(LspProtocolTest, MessagesAreJsonRpcWithTheRequestsOwnId) {
  lsp::Json request;
  request.Parse(R"({"jsonrpc":"2.0","id":"a\"b","method":"m","params":{"textDocument":)"
                R"({"uri":"file:///x"},"position":{"line":2,"character":-1}}})");
  const std::string id = lsp::idText(request);
  EXPECT_EQ(id, R"("a\"b")");
  const rapidjson::Value* params = lsp::member(&request, "params");
  EXPECT_EQ(lsp::documentUri(params), "file:///x");
  const lsp::Place place = lsp::positionOf(params);
  EXPECT_EQ(place.line, 2u);
  EXPECT_EQ(place.character, 0u);  // not a count: as if missing
  EXPECT_EQ(lsp::responseMessage(id, [](lsp::JsonWriter& writer) { writer.Null(); }),
            R"({"jsonrpc":"2.0","id":"a\"b","result":null})");
  EXPECT_EQ(lsp::errorMessage("7", lsp::methodNotFound, "unknown method \"x\""),
            R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"unknown method \"x\""}})");
  EXPECT_EQ(lsp::notificationMessage("n",
                                     [](lsp::JsonWriter& writer) {
                                       writer.StartObject();
                                       writer.EndObject();
                                     }),
            R"({"jsonrpc":"2.0","method":"n","params":{}})");

  const struct {
    const char* message;
    const char* id;
  } ids[] = {{R"({"id":12})", "12"},
             {R"({"id":1.5})", "null"},
             {R"({"id":null})", "null"},
             {R"({})", "null"},
             {R"([1])", "null"}};
  for (const auto& c : ids) {
    SCOPED_TRACE(c.message);
    lsp::Json message;
    message.Parse(c.message);
    EXPECT_EQ(lsp::idText(message), c.id);
  }
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// `input` with @ROOT@ made the workspace's URI inside each well-framed body, its length
// corrected; from the first frame whose length does not parse on, the bytes as they are.
std::string withRoot(const std::string& input, const std::string& root) {
  std::string out;
  std::size_t at = 0;
  while (at < input.size()) {
    const std::size_t blank = input.find("\r\n\r\n", at);
    const std::string header = input.substr(at, blank == std::string::npos ? 0 : blank - at);
    const std::string key = "Content-Length: ";
    char* end = nullptr;
    const unsigned long length =
        header.rfind(key, 0) == 0 ? std::strtoul(header.c_str() + key.size(), &end, 10) : 0;
    if (blank == std::string::npos || end == nullptr || *end != '\0' ||
        blank + 4 + length > input.size())
      break;
    std::string body = input.substr(blank + 4, length);
    replaceAll(body, "@ROOT@", root);
    out += pmc_harness::frameMessage(body);
    at = blank + 4 + length;
  }
  return out + input.substr(at);
}

// The answers in order, one body a line; then, since a check may publish a document more than
// once while changes are merged, only the last diagnostics of each document; then the status.
std::string normalised(const std::string& output, int status, const std::string& root,
                       const std::string& rules) {
  std::string answers;
  std::map<std::string, std::string> published;
  FrameReader reader = readerOf(output, 65536);
  std::string body;
  while (reader.next(body) == FrameReader::Status::message) {
    if (!rules.empty()) replaceAll(body, rules, "@RULES@");
    replaceAll(body, root, "@ROOT@");
    const std::string marker =
        "\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":";
    const std::size_t uri = body.find(marker);
    if (uri == std::string::npos) {
      answers += body + "\n";
      continue;
    }
    const std::size_t uriEnd = body.find("\",", uri + marker.size());
    published[body.substr(uri + marker.size(), uriEnd - uri - marker.size())] = body;
  }
  for (const auto& [uri, last] : published) answers += last + "\n";
  return answers + "status " + std::to_string(status) + "\n";
}

TEST(LspSessionTest, RecordedSessionsGetTheirRecordedAnswers) {
  const std::filesystem::path sessions = PMC_LSP_SESSIONS;
  int ran = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sessions)) {
    if (entry.path().extension() != ".in") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++ran;
    pmc_test::TempDir temp;
    // A folder with a space and a non-ASCII character, as authors' folders have them.
    const std::filesystem::path workspace =
        temp.path() / std::filesystem::u8path("my configs \xC3\xA9");
    std::filesystem::create_directories(workspace);
    std::filesystem::copy(PMC_EXAMPLES_DIR, workspace, std::filesystem::copy_options::recursive);
    const std::string root =
        pmc_cfg_api::fileUriOfPath(workspace.u8string(), windows, pmc_cfg_api::UriColons::encoded);
    const std::filesystem::path in = temp.path() / "in.bin";
    const std::filesystem::path out = temp.path() / "out.bin";
    std::ofstream(in, std::ios::binary) << withRoot(readAll(entry.path()), root);
    const pmc_test::ShellRun run = pmc_test::runWithoutLogSwitches(
        PMC_HOST_EXE, "lsp < \"" + in.string() + "\" > \"" + out.string() + "\"",
        (temp.path() / "err.txt").string());
    ASSERT_TRUE(run.started);
    const int status = run.status;
    std::string rules;
    const std::string output = readAll(out);
    const std::size_t href = output.find("\"href\":\"");
    if (href != std::string::npos) {
      const std::size_t start = href + 8;
      rules = output.substr(start, output.find('#', start) - start);
    }
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".out");
    const std::string answers = normalised(output, status, root, rules);
    // PMC_LSP_RECORD=1 writes the answers as the expected ones, to be reviewed before a commit.
    if (std::getenv("PMC_LSP_RECORD") != nullptr)
      std::ofstream(expected, std::ios::binary) << answers;
    EXPECT_EQ(answers, readAll(expected)) << readAll(temp.path() / "err.txt");
  }
  EXPECT_GT(ran, 0);
}

// The plug-in's entry points as linked into this test, its check of texts through `checkTexts`.
pmc_harness::EntryPoints linkedEntryPoints(
    pmc_cfg_api::CheckSourceConfigApiTextsFn checkTexts = checkSourceConfigApiTexts) {
  pmc_harness::EntryPoints entryPoints;
  entryPoints.createSourceConfigApi = createSourceConfigApi;
  entryPoints.setupSourceConfigApiDependency = setupSourceConfigApiDependency;
  entryPoints.setSourceConfigApiFuncPtr = setSourceConfigApiFuncPtr;
  entryPoints.initSourceConfigApi = initSourceConfigApi;
  entryPoints.getSourceConfigApiName = getSourceConfigApiName;
  entryPoints.getSourceConfigApiResponse = getSourceConfigApiResponse;
  entryPoints.deleteSourceConfigApi = deleteSourceConfigApi;
  entryPoints.checkSourceConfigApi = checkSourceConfigApi;
  entryPoints.checkSourceConfigApiTexts = checkTexts;
  entryPoints.getSourceConfigApiVersion = getSourceConfigApiVersion;
  return entryPoints;
}

// `bodies`, each framed.
std::string framed(const std::vector<std::string>& bodies) {
  std::string input;
  for (const std::string& body : bodies) input += pmc_harness::frameMessage(body);
  return input;
}

struct Served {
  std::vector<std::string> bodies;  // what the server wrote, in order
  int status = -1;
};

// Runs the language server in this process on `input`, with the plug-in linked into the test.
Served serve(const std::string& input,
             const pmc_harness::EntryPoints& entryPoints = linkedEntryPoints()) {
  Served served;
  const pmc_test::TempDir temp;
  std::FILE* output = std::fopen((temp.path() / "output.bin").string().c_str(), "w+b");
  if (output == nullptr) return served;
  FrameReader reader = readerOf(input, 65536);
  const pmc_harness::SessionOptions options;
  served.status = pmc_harness::runLanguageServer(options, entryPoints, reader, output);
  std::string written;
  std::rewind(output);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, output)) > 0;)
    written.append(chunk, got);
  std::fclose(output);
  FrameReader answers = readerOf(written, 65536);
  std::string body;
  while (answers.next(body) == FrameReader::Status::message) served.bodies.push_back(body);
  return served;
}

// A copy of the bundled examples, and its URI.
struct ExampleWorkspace {
  ExampleWorkspace() {
    std::filesystem::copy(PMC_EXAMPLES_DIR, temp.path(), std::filesystem::copy_options::recursive);
    root = pmc_cfg_api::fileUriOfPath(temp.path().u8string(), windows,
                                      pmc_cfg_api::UriColons::encoded);
  }
  std::string initialize(const std::string& capabilities = "{}") const {
    return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootUri":")" + root +
           R"(","capabilities":)" + capabilities + "}}";
  }
  std::string didOpen(const std::string& name, const std::string& text) const {
    std::string quoted;
    pmc_cfg_api::appendJsonString(quoted, text);
    return R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
           root + "/" + name + R"(","languageId":"xml","version":1,"text":)" + quoted + "}}}";
  }
  std::string didChange(const std::string& name, const std::string& text) const {
    std::string quoted;
    pmc_cfg_api::appendJsonString(quoted, text);
    return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
           root + "/" + name + R"(","version":2},"contentChanges":[{"text":)" + quoted + "}]}}";
  }
  // A request that waits for the check of the documents as they are.
  std::string codeActions(int id, const std::string& name) const {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"textDocument/codeAction","params":{"textDocument":{"uri":")" + root + "/" +
           name +
           R"("},"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},)"
           R"("context":{"diagnostics":[]}}})";
  }
  std::string text(const std::string& name) const { return readAll(temp.path() / name); }

  pmc_test::TempDir temp;
  std::string root;
};

const std::string shutdownRequest = R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})";
const std::string exitNotification = R"({"jsonrpc":"2.0","method":"exit"})";

TEST(LspServerTest, TooDeepMessagesAreParseErrorsAndTheServerGoesOn) {
  const std::string arrays = R"({"jsonrpc":"2.0","id":1,"method":"m","params":)" +
                             std::string(1000000, '[') + std::string(1000000, ']') + "}";
  std::string ids = R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)";
  for (int i = 0; i < 200000; ++i) ids += R"({"a":)";
  ids += "1" + std::string(200000, '}') + "}}";
  const std::string shallow = R"({"jsonrpc":"2.0","id":2,"method":"m","params":)" +
                              std::string(100, '[') + std::string(100, ']') + "}";
  const Served served = serve(framed({arrays, ids, shallow, exitNotification}));
  const std::string parseError =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"the message is not JSON"}})";
  EXPECT_EQ(
      served.bodies,
      (std::vector<std::string>{
          parseError, parseError,
          R"({"jsonrpc":"2.0","id":2,"error":{"code":-32002,"message":"the server is not initialised"}})"}));
  EXPECT_EQ(served.status, 1);
}

TEST(LspServerTest, OnlyRequestsNotYetAnsweredCanBeCancelled) {
  const auto cancel = [](int id) {
    return R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)" + std::to_string(id) +
           "}}";
  };
  const auto request = [](int id) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"m"})";
  };
  const auto answer = [](int id, int code, const std::string& text) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"error":{"code":)" +
           std::to_string(code) + R"(,"message":")" + text + R"("}})";
  };
  // A cancellation of a request not received yet is dropped; one of a request received but not
  // answered yet answers it as cancelled.
  const Served served =
      serve(framed({cancel(7), request(7), request(8), cancel(8), exitNotification}));
  EXPECT_EQ(served.bodies, (std::vector<std::string>{
                               answer(7, -32002, "the server is not initialised"),
                               answer(8, -32800, "cancelled"),
                           }));
}

// The file names of the texts each check was given; the next check fails as memory running out
// does while `failNextCheck` is set.
std::vector<std::set<std::string>> givenTexts;
bool failNextCheck = false;

bool recordingCheckTexts(pmc_cfg_api::TraceSourceConfigApi* api,
                         const std::vector<std::pair<std::string, std::string>>& texts,
                         std::string& report) {
  std::set<std::string> names;
  for (const auto& [path, text] : texts)
    names.insert(std::filesystem::u8path(path).filename().u8string());
  givenTexts.push_back(names);
  if (failNextCheck) {
    failNextCheck = false;
    throw std::bad_alloc();
  }
  return checkSourceConfigApiTexts(api, texts, report);
}

TEST(LspServerTest, AChecksIsGivenOnlyTheOpenDocumentsItReads) {
  const ExampleWorkspace workspace;
  givenTexts.clear();
  const Served served = serve(
      framed({workspace.initialize(),
              workspace.didOpen("trace_sources.xml", workspace.text("trace_sources.xml")),
              workspace.didOpen("pmc_register.xml", workspace.text("pmc_register.xml")),
              workspace.didOpen("notes.xml", "<notes/>"),
              workspace.codeActions(2, "trace_sources.xml"), shutdownRequest, exitNotification}),
      linkedEntryPoints(recordingCheckTexts));
  EXPECT_EQ(served.status, 0);
  ASSERT_FALSE(givenTexts.empty());
  EXPECT_EQ(givenTexts.back(), (std::set<std::string>{"pmc_register.xml", "trace_sources.xml"}));
  for (const std::set<std::string>& names : givenTexts) EXPECT_EQ(names.count("notes.xml"), 0u);
}

TEST(LspServerTest, AfterAFailedCheckTheNextChangeIsCheckedAfresh) {
  const ExampleWorkspace workspace;
  givenTexts.clear();
  failNextCheck = true;
  std::string wrong = workspace.text("pmc_register.xml");
  const std::size_t name = wrong.find("<trace_source name=\"pmc\"");
  ASSERT_NE(name, std::string::npos);
  wrong.replace(name, 24, "<trace_source name=\"pmx\"");
  const Served served = serve(
      framed({workspace.initialize(), workspace.didOpen("pmc_register.xml", wrong),
              workspace.codeActions(2, "pmc_register.xml"),
              workspace.didChange("pmc_register.xml", wrong), shutdownRequest, exitNotification}),
      linkedEntryPoints(recordingCheckTexts));
  EXPECT_FALSE(failNextCheck);
  std::string published;
  for (const std::string& body : served.bodies) {
    if (body.find("publishDiagnostics") != std::string::npos) published = body;
  }
  EXPECT_NE(published.find("pmc_register.xml"), std::string::npos);
  EXPECT_NE(published.find("\"code\":\"PMC302\""), std::string::npos) << published;
  EXPECT_EQ(served.status, 0);
}

// A client's URI whose bytes are not UTF-8 comes back percent-encoded, so that every message the
// server writes is UTF-8 and still names those bytes.
TEST(LspServerTest, AUriOfBytesThatAreNotUtf8IsWrittenBackPercentEncoded) {
  const ExampleWorkspace workspace;
  const std::string open =
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
      workspace.root + "/caf\xE9.xml" + R"(","languageId":"xml","version":1,"text":"<a/>"}}})";
  const Served served =
      serve(framed({workspace.initialize(), open, shutdownRequest, exitNotification}));
  EXPECT_EQ(served.status, 0);
  bool published = false;
  for (const std::string& body : served.bodies) {
    EXPECT_EQ(pmc_cfg_api::repairUtf8(body), body) << "not UTF-8: " << body;
    if (body.find("publishDiagnostics") != std::string::npos) {
      published = true;
      EXPECT_NE(body.find("/caf%E9.xml\""), std::string::npos) << body;
    }
  }
  EXPECT_TRUE(published);
}

TEST(LspServerTest, HoverIsInTheFirstFormatTheClientOffers) {
  const struct {
    const char* capabilities;
    const char* kind;
  } cases[] = {
      {R"({})", "markdown"},
      {R"({"textDocument":{"hover":{"contentFormat":["plaintext"]}}})", "plaintext"},
      {R"({"textDocument":{"hover":{"contentFormat":["plaintext","markdown"]}}})", "plaintext"},
      {R"({"textDocument":{"hover":{"contentFormat":["markdown","plaintext"]}}})", "markdown"},
      {R"({"textDocument":{"hover":{"contentFormat":["html","plaintext"]}}})", "plaintext"},
      {R"({"textDocument":{"hover":{"contentFormat":"plaintext"}}})", "markdown"},
  };
  const ExampleWorkspace workspace;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities);
    const std::string hover =
        R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":")" +
        workspace.root + R"(/trace_sources.xml"},"position":{"line":0,"character":3}}})";
    const Served served =
        serve(framed({workspace.initialize(c.capabilities),
                      workspace.didOpen("trace_sources.xml", "<trace_sources>\n</trace_sources>\n"),
                      hover, shutdownRequest, exitNotification}));
    std::string answer;
    for (const std::string& body : served.bodies) {
      if (body.find("\"id\":2") != std::string::npos) answer = body;
    }
    lsp::Json message;
    message.Parse(answer.c_str());
    const rapidjson::Value* contents = lsp::member(lsp::member(&message, "result"), "contents");
    EXPECT_EQ(lsp::stringMember(contents, "kind"), c.kind) << answer;
    const std::string value = lsp::stringMember(contents, "value");
    EXPECT_EQ(value.rfind(std::string(c.kind) == "markdown" ? "`trace_sources` (element)"
                                                            : "trace_sources (element)",
                          0),
              0u)
        << value;
  }
}
// The answer to request `id` among `bodies`, parsed into `message`.
bool answerOf(const std::vector<std::string>& bodies, int id, lsp::Json& message) {
  const std::string key = "\"id\":" + std::to_string(id) + ",";
  for (const std::string& body : bodies) {
    if (body.find(key) != std::string::npos) return !message.Parse(body.c_str()).HasParseError();
  }
  return false;
}

std::string request(int id, const std::string& method, const std::string& params) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
         R"(","params":)" + params + "}";
}

// A position's parameters in document `name` of `workspace`, with `more` members.
std::string at(const ExampleWorkspace& workspace, const std::string& name, int line, int character,
               const std::string& more = "") {
  return R"({"textDocument":{"uri":")" + workspace.root + "/" + name + R"("},"position":{"line":)" +
         std::to_string(line) + R"(,"character":)" + std::to_string(character) + "}" + more + "}";
}

TEST(LspServerTest, OutlineAndRenameTakeTheShapesTheClientTakes) {
  const struct {
    const char* capabilities;
    bool nested;
    bool versioned;
    bool prepare;
  } cases[] = {
      {R"({})", false, false, false},
      {R"({"textDocument":{"documentSymbol":{"hierarchicalDocumentSymbolSupport":true}}})", true,
       false, false},
      {R"({"workspace":{"workspaceEdit":{"documentChanges":true}},)"
       R"("textDocument":{"rename":{"prepareSupport":true}}})",
       false, true, true},
      {R"({"textDocument":{"documentSymbol":{"hierarchicalDocumentSymbolSupport":"yes"}}})", false,
       false, false},
  };
  const ExampleWorkspace workspace;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities);
    const Served served = serve(
        framed({workspace.initialize(c.capabilities),
                workspace.didOpen("pmc_register.xml", workspace.text("pmc_register.xml")),
                request(2, "textDocument/documentSymbol",
                        R"({"textDocument":{"uri":")" + workspace.root + R"(/pmc_register.xml"}})"),
                request(3, "textDocument/rename",
                        at(workspace, "pmc_register.xml", 2, 21, R"(,"newName":"renamed")")),
                shutdownRequest, exitNotification}));
    lsp::Json initialized;
    ASSERT_TRUE(answerOf(served.bodies, 1, initialized));
    const rapidjson::Value* rename = lsp::member(
        lsp::member(lsp::member(&initialized, "result"), "capabilities"), "renameProvider");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->IsObject(), c.prepare);
    lsp::Json symbols;
    ASSERT_TRUE(answerOf(served.bodies, 2, symbols));
    const rapidjson::Value* list = lsp::member(&symbols, "result");
    ASSERT_TRUE(list != nullptr && list->IsArray() && !list->Empty());
    if (c.nested) {
      // The source, and inside it its first register set.
      EXPECT_EQ(list->Size(), 1u);
      const rapidjson::Value* children = lsp::member(&(*list)[0], "children");
      ASSERT_TRUE(children != nullptr && children->IsArray() && !children->Empty());
      EXPECT_EQ(lsp::stringMember(&(*children)[0], "name"), "PMC_MMIO");
    } else {
      ASSERT_GE(list->Size(), 2u);
      EXPECT_EQ(lsp::stringMember(&(*list)[1], "name"), "PMC_MMIO");
      EXPECT_EQ(lsp::stringMember(&(*list)[1], "containerName"), "pmc");
      EXPECT_NE(lsp::member(&(*list)[1], "location"), nullptr);
    }
    lsp::Json renamed;
    ASSERT_TRUE(answerOf(served.bodies, 3, renamed));
    const rapidjson::Value* edit = lsp::member(&renamed, "result");
    EXPECT_EQ(lsp::member(edit, "documentChanges") != nullptr, c.versioned);
    EXPECT_EQ(lsp::member(edit, "changes") != nullptr, !c.versioned);
  }
}

// `text` with the edits of `edits` (TextEdits of one file, apart from each other) made.
std::string applyEdits(std::string text, const rapidjson::Value& edits) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::vector<std::string> texts;
  for (const rapidjson::Value& edit : edits.GetArray()) {
    const rapidjson::Value* range = lsp::member(&edit, "range");
    const auto place = [&](const char* key) {
      const rapidjson::Value* position = lsp::member(range, key);
      return lsp::offsetOfPlace(text,
                                lsp::Place{lsp::member(position, "line")->GetUint64(),
                                           lsp::member(position, "character")->GetUint64()},
                                lsp::Encoding::utf16);
    };
    ranges.emplace_back(place("start"), place("end"));
    texts.push_back(lsp::stringMember(&edit, "newText"));
  }
  for (std::size_t i = ranges.size(); i-- > 0;)
    text.replace(ranges[i].first, ranges[i].second - ranges[i].first, texts[i]);
  return text;
}

// A source renamed at its instanceName, its own file closed: both files change together, and the
// check of what the edit makes finds them agreeing, where either edit alone is an error.
TEST(LspServerTest, ARenameChangesTheSourcesTwoFilesTogether) {
  const ExampleWorkspace workspace;
  const std::string top = workspace.text("trace_sources.xml");
  const std::string own = workspace.text("pmc_register.xml");
  const Served served = serve(
      framed({workspace.initialize(), workspace.didOpen("trace_sources.xml", top),
              request(2, "textDocument/rename",
                      at(workspace, "trace_sources.xml", 3, 31, R"(,"newName":"pmc_&_main")")),
              request(3, "textDocument/rename",
                      at(workspace, "trace_sources.xml", 3, 31, R"(,"newName":"bell\u0007")")),
              shutdownRequest, exitNotification}));
  lsp::Json renamed;
  ASSERT_TRUE(answerOf(served.bodies, 2, renamed));
  const rapidjson::Value* changes = lsp::member(lsp::member(&renamed, "result"), "changes");
  ASSERT_TRUE(changes != nullptr && changes->IsObject());
  EXPECT_EQ(changes->MemberCount(), 2u);
  const rapidjson::Value* topEdits =
      lsp::member(changes, (workspace.root + "/trace_sources.xml").c_str());
  const rapidjson::Value* ownEdits =
      lsp::member(changes, (workspace.root + "/pmc_register.xml").c_str());
  ASSERT_TRUE(topEdits != nullptr && ownEdits != nullptr);
  const std::string newTop = applyEdits(top, *topEdits);
  const std::string newOwn = applyEdits(own, *ownEdits);
  EXPECT_NE(newTop.find(R"(instanceName="pmc_&amp;_main")"), std::string::npos) << newTop;
  EXPECT_NE(newOwn.find(R"(<trace_source name="pmc_&amp;_main">)"), std::string::npos) << newOwn;
  lsp::Json refused;
  ASSERT_TRUE(answerOf(served.bodies, 3, refused));
  EXPECT_EQ(lsp::member(lsp::member(&refused, "error"), "code")->GetInt(), lsp::invalidParams);

  // What the check says of both edits, and of the top-level file's alone.
  const struct {
    std::string own;
    bool mismatch;
  } checks[] = {{newOwn, false}, {own, true}};
  for (const auto& c : checks) {
    const Served checked = serve(
        framed({workspace.initialize(), workspace.didOpen("trace_sources.xml", newTop),
                workspace.didOpen("pmc_register.xml", c.own),
                workspace.codeActions(2, "pmc_register.xml"), shutdownRequest, exitNotification}));
    std::string published;
    for (const std::string& body : checked.bodies) {
      if (body.find("publishDiagnostics") != std::string::npos &&
          body.find("pmc_register.xml") != std::string::npos)
        published = body;
    }
    EXPECT_EQ(published.find("PMC302") != std::string::npos, c.mismatch) << published;
  }
}
// A rename at the name of a source's own file: a source listed without an instanceName gets
// one, and each value is written in its own quotes.
TEST(LspServerTest, ARenameWritesTheNameEachFileCanHold) {
  const struct {
    const char* top;
    const char* own;
    const char* newName;
    const char* newTop;
    const char* newOwn;
  } cases[] = {
      {R"(<trace_sources><trace_source configPath="a.xml"/></trace_sources>)",
       "<trace_source name='pmc'/>", "it's <x>",
       R"(<trace_sources><trace_source instanceName="it's &lt;x>" configPath="a.xml"/></trace_sources>)",
       "<trace_source name='it&apos;s &lt;x>'/>"},
      {R"(<trace_sources><trace_source instanceName="s" configPath="a.xml"/>)"
       R"(<trace_source instanceName="t" configPath="b.xml"/>)"
       R"(<trace_source instanceName="s" configPath="a.xml"/></trace_sources>)",
       R"(<trace_source name="s"/>)", "r",
       R"(<trace_sources><trace_source instanceName="r" configPath="a.xml"/>)"
       R"(<trace_source instanceName="t" configPath="b.xml"/>)"
       R"(<trace_source instanceName="r" configPath="a.xml"/></trace_sources>)",
       R"(<trace_source name="r"/>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    const ExampleWorkspace workspace;
    for (const auto& [name, text] : {std::pair{"trace_sources.xml", c.top}, {"a.xml", c.own}}) {
      std::ofstream file(workspace.temp.path() / name, std::ios::binary);
      file << text;
    }
    std::string newName;
    pmc_cfg_api::appendJsonString(newName, c.newName);
    const Served served =
        serve(framed({workspace.initialize(), workspace.didOpen("a.xml", c.own),
                      request(2, "textDocument/rename",
                              at(workspace, "a.xml", 0, 21, R"(,"newName":)" + newName)),
                      shutdownRequest, exitNotification}));
    lsp::Json renamed;
    ASSERT_TRUE(answerOf(served.bodies, 2, renamed));
    const rapidjson::Value* changes = lsp::member(lsp::member(&renamed, "result"), "changes");
    const rapidjson::Value* topEdits =
        lsp::member(changes, (workspace.root + "/trace_sources.xml").c_str());
    const rapidjson::Value* ownEdits = lsp::member(changes, (workspace.root + "/a.xml").c_str());
    ASSERT_TRUE(topEdits != nullptr && ownEdits != nullptr);
    EXPECT_EQ(applyEdits(c.top, *topEdits), c.newTop);
    EXPECT_EQ(applyEdits(c.own, *ownEdits), c.newOwn);
  }
}
// File names offered in a configPath and a script's name: from the folder the lookup searches,
// and from the folder that the value names up to its last '/', leaving it only through a ".."
// that is written.
TEST(LspServerTest, FileNamesAreOfferedFromTheFolderTheLookupSearches) {
  const ExampleWorkspace workspace;
  std::filesystem::create_directory(workspace.temp.path() / "sub");
  for (const char* name : {"sub/inner.xml", "sub/.hidden.xml", "sub/notes.txt", "notes.txt"})
    std::ofstream(workspace.temp.path() / name, std::ios::binary).put('x');
  const std::string folder = workspace.temp.path().filename().u8string();
  const struct {
    std::string document;
    std::string written;
    std::vector<std::string> labels;
  } cases[] = {
      {"trace_sources.xml",
       "",
       {"host/", "pmc_register.xml", "pmc_script.xml", "sub/", "trace_sources.xml"}},
      {"trace_sources.xml", "pmc_r", {"pmc_register.xml"}},
      {"trace_sources.xml", "sub/", {"inner.xml"}},
      {"trace_sources.xml", "sub/.", {".hidden.xml"}},
      {"trace_sources.xml", "../" + folder + "/sub/i", {"inner.xml"}},
      {"trace_sources.xml", "/", {}},
      {"trace_sources.xml", "missing/", {}},
      {"pmc_script.xml", "", {"host/", "pmc_trace.py", "sub/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document + ": " + c.written);
    const bool top = c.document == "trace_sources.xml";
    const std::string before =
        top ? R"(<trace_source instanceName="pmc" configPath=")"
            : R"(<script enable_func="enable" disable_func="disable" name=")";
    const std::string text =
        std::string(top ? "<trace_sources>\n" : "<trace_source name=\"pmc_script\">\n") + before +
        c.written + "\"/>\n" + (top ? "</trace_sources>\n" : "</trace_source>\n");
    const Served served = serve(framed(
        {workspace.initialize(), workspace.didOpen(c.document, text),
         request(2, "textDocument/completion",
                 at(workspace, c.document, 1, static_cast<int>(before.size() + c.written.size()))),
         shutdownRequest, exitNotification}));
    lsp::Json answer;
    ASSERT_TRUE(answerOf(served.bodies, 2, answer));
    const rapidjson::Value* items = lsp::member(lsp::member(&answer, "result"), "items");
    ASSERT_TRUE(items != nullptr && items->IsArray());
    std::vector<std::string> labels;
    for (const rapidjson::Value& item : items->GetArray()) {
      labels.push_back(lsp::stringMember(&item, "label"));
      // Each replaces what is written after the last '/', up to the position.
      const rapidjson::Value* start =
          lsp::member(lsp::member(lsp::member(&item, "textEdit"), "range"), "start");
      ASSERT_NE(start, nullptr);
      const std::size_t slash = c.written.rfind('/');
      EXPECT_EQ(lsp::member(start, "character")->GetUint64(),
                before.size() + (slash == std::string::npos ? 0 : slash + 1));
    }
    EXPECT_EQ(labels, c.labels);
  }
}
}  // namespace

namespace {
TEST(LspCodeActionTest, ASuppressionGoesOnItsOwnLineBeforeTheElementOrTheTopElement) {
  const std::string file =
      "<?xml version=\"1.0\"?>\n"
      "<!-- the board -->\n"
      "<trace_source name=\"pmc\">\n"
      "  <register_set name=\"PMC_MMIO\">\n"
      "\t  <register name=\"A\" offset=\"0\"><field name=\"F\" lsb=\"1\"/><field "
      "lsb=\"2\"/></register>\n"
      "  </register_set>\n"
      "</trace_source>\n";
  const std::string comment = "<!-- pmc-check: disable=PMC702; say why this is intended -->";
  struct Case {
    const char* what;
    std::string text;
    const char* path;
    bool wholeFile;
    bool offered;
    std::string after;  // the text with the comment in place
  };
  std::string crlf = file;
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
    crlf.replace(at, 1, "\r\n");
  }
  const auto inserted = [](std::string text, const std::string& before, const std::string& what) {
    return text.insert(text.find(before), what);
  };
  const Case cases[] = {
      {"an element that starts its line: that line's indentation", file,
       "trace_source/register_set[@name='PMC_MMIO']/register[@name='A']", false, true,
       inserted(file, "\t  <register", "\t  " + comment + "\n")},
      {"an element after another on its line: right before it", file,
       "trace_source/register_set[@name='PMC_MMIO']/register[@name='A']/field[2]", false, true,
       inserted(file, "<field lsb", comment)},
      {"the whole file: after the declaration and its comments", file, "", true, true,
       inserted(file, "<trace_source", comment + "\n")},
      {"a file of CRLF lines keeps them", crlf, "trace_source/register_set[1]", false, true,
       inserted(crlf, "  <register_set", "  " + comment + "\r\n")},
      {"an element the text no longer holds", file,
       "trace_source/register_set[@name='PMC_MMIO']/register[@name='B']", false, false, file},
      {"a path of another top element", file, "trace_sources/trace_source[1]", false, false, file},
      {"a path that is not one", file, "trace_source/register_set[x]", false, false, file},
      {"a text that does not parse", "<trace_source>", "trace_source", true, false,
       "<trace_source>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pmc_harness::TextChange change{7, 7, "left"};
    const bool offered =
        pmc_harness::lsp::suppressionInsertion(c.text, c.path, "PMC702", c.wholeFile, change);
    EXPECT_EQ(offered, c.offered);
    std::string after = c.text;
    if (offered) {
      EXPECT_EQ(change.length, 0u);
      after.replace(change.offset, change.length, change.text);
    } else {
      EXPECT_EQ(change.text, "left");
    }
    EXPECT_EQ(after, c.after);
  }
}

// Serves `steps` in this process: each step's action runs once the server has handled every
// message of the steps before it (it asks for more input only then), and then the step's
// messages are read.
struct Step {
  std::function<void()> action;
  std::vector<std::string> messages;
};
Served serveInSteps(const std::vector<Step>& steps,
                    const pmc_harness::EntryPoints& entryPoints = linkedEntryPoints()) {
  Served served;
  const pmc_test::TempDir temp;
  std::FILE* output = std::fopen((temp.path() / "output.bin").string().c_str(), "w+b");
  if (output == nullptr) return served;
  std::size_t step = 0;
  std::string input;
  std::size_t at = 0;
  FrameReader reader([&](char* into, std::size_t count) -> long long {
    while (at == input.size() && step < steps.size()) {
      if (steps[step].action) steps[step].action();
      input = framed(steps[step].messages);
      at = 0;
      ++step;
    }
    const std::size_t n = std::min(count, input.size() - at);
    input.copy(into, n, at);
    at += n;
    return static_cast<long long>(n);
  });
  const pmc_harness::SessionOptions options;
  served.status = pmc_harness::runLanguageServer(options, entryPoints, reader, output);
  std::string written;
  std::rewind(output);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, output)) > 0;)
    written.append(chunk, got);
  std::fclose(output);
  FrameReader answers = readerOf(written, 65536);
  std::string body;
  while (answers.next(body) == FrameReader::Status::message) served.bodies.push_back(body);
  return served;
}

// The rule codes of each publication, in order, by the file name of its URI: "" for an empty
// list, else the codes joined by ','.
std::map<std::string, std::vector<std::string>> publications(const Served& served) {
  std::map<std::string, std::vector<std::string>> published;
  for (const std::string& body : served.bodies) {
    lsp::Json message;
    message.Parse(body.c_str());
    if (lsp::stringMember(&message, "method") != "textDocument/publishDiagnostics") continue;
    const rapidjson::Value* params = lsp::member(&message, "params");
    const std::string uri = lsp::stringMember(params, "uri");
    std::string codes;
    for (const rapidjson::Value& diagnostic : lsp::member(params, "diagnostics")->GetArray())
      codes += (codes.empty() ? "" : ",") + lsp::stringMember(&diagnostic, "code");
    published[uri.substr(uri.rfind('/') + 1)].push_back(codes);
  }
  return published;
}

// The message of the server's with `key` (a method or an id, as JSON text with its quotes).
std::string bodyWith(const Served& served, const std::string& key) {
  for (const std::string& body : served.bodies) {
    if (body.find(key) != std::string::npos) return body;
  }
  return {};
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// pmc_register.xml with its source's name wrong (PMC302).
std::string misnamedRegisterFile(const ExampleWorkspace& workspace) {
  std::string text = workspace.text("pmc_register.xml");
  const std::size_t name = text.find("<trace_source name=\"pmc\"");
  if (name != std::string::npos) text.replace(name, 24, "<trace_source name=\"pmx\"");
  return text;
}

const std::string initializedNotification =
    R"({"jsonrpc":"2.0","method":"initialized","params":{}})";

std::string watchedFilesChanged(const std::string& uri, int type) {
  return R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[{"uri":")" +
         uri + R"(","type":)" + std::to_string(type) + "}]}}";
}

TEST(LspWorkspaceTest, FilesTheCheckReachesHaveDiagnosticsOpenOrNot) {
  const ExampleWorkspace workspace;
  const std::string good = workspace.text("pmc_register.xml");
  const std::string wrong = misnamedRegisterFile(workspace);
  writeFile(workspace.temp.path() / "pmc_register.xml", wrong);
  // A file no source names: never checked, so never published, however wrong.
  writeFile(workspace.temp.path() / "notes.xml", "<trace_source");
  const std::string registerUri = workspace.root + "/pmc_register.xml";
  const Served served = serveInSteps({
      {nullptr,
       {workspace.initialize(), initializedNotification, workspace.codeActions(2, "a.xml")}},
      // Fixed on disk while closed: cleared.
      {[&] { writeFile(workspace.temp.path() / "pmc_register.xml", good); },
       {watchedFilesChanged(registerUri, 2), workspace.codeActions(3, "a.xml")}},
      // Opened wrong, then closed with the file on disk fine: cleared again.
      {nullptr,
       {workspace.didOpen("pmc_register.xml", wrong), workspace.codeActions(4, "a.xml"),
        R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" +
            registerUri + R"("}}})",
        workspace.codeActions(5, "a.xml")}},
      {[&] { writeFile(workspace.temp.path() / "pmc_register.xml", wrong); },
       {watchedFilesChanged(registerUri, 2), workspace.codeActions(6, "a.xml")}},
      // Its source removed from the top-level file: no longer reached, so cleared though still
      // wrong.
      {[&] {
         std::string top = workspace.text("trace_sources.xml");
         top.erase(top.find("  <trace_source instanceName=\"pmc\""),
                   top.find("<trace_source instanceName=\"pmc_script\"") -
                       top.find("  <trace_source instanceName=\"pmc\"") - 2);
         writeFile(workspace.temp.path() / "trace_sources.xml", top);
       },
       {watchedFilesChanged(workspace.root + "/trace_sources.xml", 2),
        workspace.codeActions(7, "a.xml"), shutdownRequest, exitNotification}},
  });
  EXPECT_EQ(served.status, 0);
  const auto published = publications(served);
  ASSERT_EQ(published.count("pmc_register.xml"), 1u);
  EXPECT_EQ(published.at("pmc_register.xml"),
            (std::vector<std::string>{"PMC302", "", "PMC302", "", "PMC302", ""}));
  EXPECT_EQ(published.count("notes.xml"), 0u);
  EXPECT_EQ(published.count("trace_sources.xml"), 0u);  // clean, never open: nothing to say
}

TEST(LspWorkspaceTest, AClientThatPullsIsAnsweredAndNothingIsPushed) {
  const ExampleWorkspace workspace;
  writeFile(workspace.temp.path() / "pmc_register.xml", misnamedRegisterFile(workspace));
  const std::string registerUri = workspace.root + "/pmc_register.xml";
  const auto pull = [&](int id, const std::string& uri, const std::string& previous) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"textDocument/diagnostic","params":{"textDocument":{"uri":")" + uri +
           R"("})" + (previous.empty() ? "" : R"(,"previousResultId":")" + previous + "\"") + "}}";
  };
  const auto pullAll = [&](int id, const std::string& previous) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"workspace/diagnostic","params":{"previousResultIds":[)" +
           (previous.empty() ? ""
                             : R"({"uri":")" + registerUri + R"(","value":")" + previous + "\"}") +
           "]}}";
  };
  const std::string capabilities = R"({"textDocument":{"diagnostic":{}}})";
  const Served first = serve(framed({workspace.initialize(capabilities), pull(2, registerUri, ""),
                                     shutdownRequest, exitNotification}));
  lsp::Json report;
  report.Parse(bodyWith(first, "\"id\":2").c_str());
  const std::string resultId = lsp::stringMember(lsp::member(&report, "result"), "resultId");
  ASSERT_FALSE(resultId.empty());

  const Served served = serve(
      framed({workspace.initialize(capabilities), pull(2, registerUri, ""),
              pull(3, registerUri, resultId), pull(4, workspace.root + "/trace_sources.xml", ""),
              pullAll(5, ""), pullAll(6, resultId), shutdownRequest, exitNotification}));
  EXPECT_EQ(served.status, 0);
  EXPECT_NE(bodyWith(served,
                     "\"diagnosticProvider\":{\"identifier\":\"pmc\","
                     "\"interFileDependencies\":true,\"workspaceDiagnostics\":true}"),
            "");
  EXPECT_TRUE(publications(served).empty());
  const std::string answers[] = {bodyWith(served, "\"id\":2"), bodyWith(served, "\"id\":3"),
                                 bodyWith(served, "\"id\":4"), bodyWith(served, "\"id\":5"),
                                 bodyWith(served, "\"id\":6")};
  EXPECT_NE(answers[0].find(R"("result":{"kind":"full","resultId":")" + resultId +
                            R"(","items":[{"range")"),
            std::string::npos)
      << answers[0];
  EXPECT_NE(answers[0].find("\"code\":\"PMC302\""), std::string::npos);
  EXPECT_EQ(answers[1], R"({"jsonrpc":"2.0","id":3,"result":{"kind":"unchanged","resultId":")" +
                            resultId + "\"}}");
  EXPECT_EQ(answers[2],
            R"({"jsonrpc":"2.0","id":4,"result":{"kind":"full","resultId":"0","items":[]}})");
  EXPECT_NE(answers[3].find(R"({"uri":")" + registerUri +
                            R"(","version":null,"kind":"full","resultId":")" + resultId +
                            R"(","items":[{)"),
            std::string::npos)
      << answers[3];
  EXPECT_EQ(answers[4], R"({"jsonrpc":"2.0","id":6,"result":{"items":[{"uri":")" + registerUri +
                            R"(","version":null,"kind":"unchanged","resultId":")" + resultId +
                            "\"}]}}");
}

TEST(LspWorkspaceTest, WatchersAreRegisteredAndACreatedScriptClearsItsProblem) {
  const ExampleWorkspace workspace;
  const std::string script = workspace.text("pmc_trace.py");
  std::filesystem::remove(workspace.temp.path() / "pmc_trace.py");
  const std::string registered =
      R"({"jsonrpc":"2.0","id":"pmc-1","method":"client/registerCapability","params":)"
      R"({"registrations":[{"id":"pmc-watched-files","method":"workspace/didChangeWatchedFiles",)"
      R"("registerOptions":{"watchers":[{"globPattern":"**/*.toml"},{"globPattern":"**/*.xml"},)"
      R"({"globPattern":"**/pmc_trace.py"}]}}]}})";
  const struct {
    const char* what;
    std::string capabilities;
    std::string answer;  // the client's answer to the registration
    bool registers;
  } cases[] = {
      {"dynamic registration",
       R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}})",
       R"({"jsonrpc":"2.0","id":"pmc-1","result":null})", true},
      {"registration refused",
       R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}})",
       R"({"jsonrpc":"2.0","id":"pmc-1","error":{"code":-32601,"message":"no"}})", true},
      {"no dynamic registration", R"({"workspace":{"didChangeWatchedFiles":{}}})", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(workspace.temp.path() / "pmc_trace.py");
    std::vector<std::string> opening{workspace.initialize(c.capabilities), initializedNotification};
    if (!c.answer.empty()) opening.push_back(c.answer);
    opening.push_back(workspace.codeActions(2, "a.xml"));
    const Served served = serveInSteps({
        {nullptr, opening},
        // A client without watchers tells of no file; the next check, at a change of an open
        // document, reads the files from disk again.
        {[&] { writeFile(workspace.temp.path() / "pmc_trace.py", script); },
         {c.registers ? watchedFilesChanged(workspace.root + "/pmc_trace.py", 1)
                      : workspace.didOpen("notes.xml", "<notes/>"),
          workspace.codeActions(3, "a.xml"), shutdownRequest, exitNotification}},
    });
    EXPECT_EQ(served.status, 0);
    EXPECT_EQ(bodyWith(served, "client/registerCapability"), c.registers ? registered : "");
    // Without watchers the change is not heard of: the script is seen at the next check.
    EXPECT_EQ(publications(served)["pmc_script.xml"], (std::vector<std::string>{"PMC503", ""}));
  }
}

TEST(LspWorkspaceTest, OpeningAFileSendsItsDiagnosticsAgain) {
  // A client may keep diagnostics only of the files it shows: those sent while the file was
  // closed come again when it is opened, unchanged as they are.
  const ExampleWorkspace workspace;
  std::string misspelt = workspace.text("pmc_register.xml");
  misspelt.replace(misspelt.find("rmw_mask"), 8, "rmw_msk");
  writeFile(workspace.temp.path() / "pmc_register.xml", misspelt);
  const Served served = serveInSteps({
      {nullptr,
       {workspace.initialize(), initializedNotification, workspace.codeActions(2, "a.xml")}},
      {nullptr,
       {workspace.didOpen("pmc_register.xml", misspelt), workspace.codeActions(3, "a.xml"),
        shutdownRequest, exitNotification}},
  });
  EXPECT_EQ(served.status, 0);
  EXPECT_EQ(publications(served)["pmc_register.xml"],
            (std::vector<std::string>{"PMC702", "PMC702"}));
}

TEST(LspWorkspaceTest, TheProjectFileLevelsTheDiagnosticsAndItsChangesAreSeen) {
  const ExampleWorkspace workspace;
  std::string misspelt = workspace.text("pmc_register.xml");
  misspelt.replace(misspelt.find("rmw_mask"), 8, "rmw_msk");
  writeFile(workspace.temp.path() / "pmc_register.xml", misspelt);
  const std::filesystem::path project = workspace.temp.path() / "pmc-check.toml";
  const std::string projectUri = workspace.root + "/pmc-check.toml";
  const Served served = serveInSteps({
      {nullptr,
       {workspace.initialize(
            R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}})"),
        initializedNotification, workspace.codeActions(2, "a.xml")}},
      // A project file is created that turns the rule off: its diagnostic goes.
      {[&] { writeFile(project, "[rules]\nattribute-ignored = \"off\"\n"); },
       {watchedFilesChanged(projectUri, 1), workspace.codeActions(3, "a.xml")}},
      // Edited to a key it does not know: that is reported in it, and the rule is back.
      {[&] { writeFile(project, "# The team's rules.\ncolour = \"blue\"\n"); },
       {watchedFilesChanged(projectUri, 2), workspace.codeActions(4, "a.xml"), shutdownRequest,
        exitNotification}},
  });
  EXPECT_EQ(served.status, 0);
  std::map<std::string, std::vector<std::string>> published = publications(served);
  EXPECT_EQ(published["pmc_register.xml"], (std::vector<std::string>{"PMC702", "", "PMC702"}));
  EXPECT_EQ(published["pmc-check.toml"], (std::vector<std::string>{"PMC003"}));
  // At the key, on the file's second line.
  EXPECT_NE(
      bodyWith(served, "pmc-check.toml\",\"diagnostics\":[{\"range\":{\"start\":{\"line\":1,"), "");
}

TEST(LspWorkspaceTest, TheTopLevelFileComesFromTheClientsSettings) {
  const ExampleWorkspace workspace;
  writeFile(workspace.temp.path() / "pmc_register.xml", misnamedRegisterFile(workspace));
  // A top-level file of the script source alone: pmc_register.xml is not reached from it.
  writeFile(workspace.temp.path() / "scripts.xml",
            "<trace_sources>\n  <trace_source instanceName=\"pmc_script\" "
            "configPath=\"pmc_script.xml\"/>\n</trace_sources>\n");
  const std::string configurationRequest =
      R"({"jsonrpc":"2.0","id":"pmc-1","method":"workspace/configuration","params":{"items":)"
      R"([{"scopeUri":")" +
      workspace.root + R"(","section":"pmc"}]}})";
  const auto answer = [](const std::string& id, const std::string& top) {
    return R"({"jsonrpc":"2.0","id":")" + id + R"(","result":[{"topLevelFile":")" + top +
           R"(","projectFile":""}]})";
  };
  const auto changed = [](const std::string& settings) {
    return R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":)" +
           settings + "}}";
  };
  const std::string asks = R"({"workspace":{"configuration":true}})";
  const struct {
    const char* what;
    std::string capabilities;
    std::vector<std::string> settle, change;  // before the first wait, then after it
    bool asked;
    std::vector<std::string> published;  // of pmc_register.xml
  } cases[] = {
      {"asked after initialized",
       asks,
       {initializedNotification, answer("pmc-1", "scripts.xml")},
       {},
       true,
       {"PMC302", ""}},
      {"asked again on a change",
       asks,
       {initializedNotification, answer("pmc-1", "")},
       {changed("null"), answer("pmc-2", "scripts.xml")},
       true,
       {"PMC302", ""}},
      {"sent with the change",
       "{}",
       {initializedNotification},
       {changed(R"({"pmc":{"topLevelFile":"scripts.xml"}})")},
       false,
       {"PMC302", ""}},
      {"the same file again: nothing new",
       "{}",
       {initializedNotification},
       {changed(R"({"pmc":{"topLevelFile":"trace_sources.xml"}})")},
       false,
       {"PMC302"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> first{workspace.initialize(c.capabilities)};
    first.insert(first.end(), c.settle.begin(), c.settle.end());
    first.push_back(workspace.codeActions(2, "a.xml"));
    std::vector<std::string> second = c.change;
    for (const std::string& message :
         {workspace.codeActions(3, "a.xml"), shutdownRequest, exitNotification})
      second.push_back(message);
    const Served served = serveInSteps({{nullptr, first}, {nullptr, second}});
    EXPECT_EQ(served.status, 0);
    EXPECT_EQ(bodyWith(served, "\"id\":\"pmc-1\",\"method\""), c.asked ? configurationRequest : "");
    EXPECT_EQ(publications(served)["pmc_register.xml"], c.published);
  }
}
// The report of each check the server made, beside the report of the same texts checked by a
// fresh API object.
struct ComparedCheck {
  std::string served;
  std::string fresh;
};
std::vector<ComparedCheck> comparedChecks;

bool comparingCheckTexts(pmc_cfg_api::TraceSourceConfigApi* api,
                         const std::vector<std::pair<std::string, std::string>>& texts,
                         std::string& report) {
  const bool clean = checkSourceConfigApiTexts(api, texts, report);
  // The lookup is the one the server's session installed, so both find the same files.
  qel::ZephalonApi host;
  pmc_cfg_api::TraceSourceConfigApi* fresh = createSourceConfigApi({"", "trace_sources.xml"});
  setupSourceConfigApiDependency(fresh, &host, "qel::ZephalonApi");
  ComparedCheck compared{report, std::string()};
  checkSourceConfigApiTexts(fresh, texts, compared.fresh);
  deleteSourceConfigApi(fresh);
  comparedChecks.push_back(std::move(compared));
  return clean;
}

TEST(LspWorkspaceTest, EveryCheckAfterRandomEditsIsThatOfAFreshObject) {
  const ExampleWorkspace workspace;
  const std::vector<std::string> names = {"trace_sources.xml", "pmc_register.xml",
                                          "pmc_script.xml"};
  std::map<std::string, std::string> texts;
  // The client watches files, so that a change of a source's file checks that source again.
  std::vector<std::string> messages = {
      workspace.initialize(
          R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}})"),
      initializedNotification};
  for (const std::string& name : names) {
    texts[name] = workspace.text(name);
    messages.push_back(workspace.didOpen(name, texts[name]));
  }
  // Edits an author makes while typing: characters and whole elements in and out, names
  // changed, a document closed (its file read from disk again) and opened anew.
  const std::vector<std::string> pieces = {
      "<",
      "\"",
      ">",
      "x",
      "\n",
      " name=\"pmc\"",
      " lsb=\"40\"",
      "</register_set>",
      "<field name=\"F\" lsb=\"3\"/>",
      "<config name=\"check_halt_cap\" value=\"no\"/>",
      "<trace_source instanceName=\"pmc\" configPath=\"pmc_register.xml\"/>"};
  std::mt19937 random(36);
  const auto below = [&](std::size_t bound) {
    return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  };
  std::set<std::string> closed;
  int waits = 0;
  for (int step = 0; step < 60; ++step) {
    const std::string& name = names[below(names.size())];
    if (closed.count(name) != 0) {
      closed.erase(name);
      messages.push_back(workspace.didOpen(name, texts[name]));
    } else if (below(12) == 0) {
      closed.insert(name);
      messages.push_back(
          R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" +
          workspace.root + "/" + name + R"("}}})");
    } else {
      std::string& text = texts[name];
      const std::size_t at = below(text.size() + 1);
      if (below(2) == 0) {
        text.erase(at, 1 + below(6));
      } else {
        text.insert(at, pieces[below(pieces.size())]);
      }
      messages.push_back(workspace.didChange(name, text));
    }
    // Some changes are checked one by one, others merged into one check.
    if (below(3) == 0) messages.push_back(workspace.codeActions(100 + ++waits, name));
  }
  messages.push_back(shutdownRequest);
  messages.push_back(exitNotification);
  comparedChecks.clear();
  const Served served = serve(framed(messages), linkedEntryPoints(comparingCheckTexts));
  EXPECT_EQ(served.status, 0);
  EXPECT_GE(comparedChecks.size(), 15u) << comparedChecks.size();
  std::size_t withErrors = 0;
  for (std::size_t i = 0; i < comparedChecks.size(); ++i) {
    SCOPED_TRACE("check " + std::to_string(i));
    EXPECT_EQ(comparedChecks[i].served, comparedChecks[i].fresh);
    if (comparedChecks[i].served.find("\"level\":\"error\"") != std::string::npos) ++withErrors;
  }
  EXPECT_GT(withErrors, 0u);  // the edits broke the files, so the reports are not all alike
}

// The top-level file's texts that the checks of the scheduler below were given since its last
// check was published.
std::vector<std::string> givenTopTexts;
std::string topFileOfGivenTexts;

bool recordingTopTexts(pmc_cfg_api::TraceSourceConfigApi* api,
                       const std::vector<std::pair<std::string, std::string>>& texts,
                       std::string& report) {
  for (const auto& [path, text] : texts) {
    if (path == topFileOfGivenTexts) givenTopTexts.push_back(text);
  }
  return checkSourceConfigApiTexts(api, texts, report);
}

class QuietEvents final : public pmc_harness::ISessionEvents {
 public:
  void logLine(int, const std::string&) override {}
  void notification(const std::string&) override {}
  void systemLog(const pmc_harness::SystemLogMessage&) override {}
};

// The examples with a third file, named by two sources, under the language server's checks as
// a client that watches files drives them: every check the scheduler publishes is compared with
// a whole check of the same texts on a session of its own.
class WatchedWorkspace {
 public:
  struct Seen {
    std::string served;
    std::string whole;
    bool partial = false;  // the check was given the top-level file with sources left out
  };

  WatchedWorkspace() {
    const std::string shared =
        replaced(files.text("pmc_register.xml"), "name=\"pmc\"", "name=\"pmc_a\"");
    writeFile("pmc_shared.xml", shared);
    writeFile("trace_sources.xml",
              replaced(files.text("trace_sources.xml"), "</trace_sources>",
                       "  <trace_source instanceName=\"pmc_a\" configPath=\"pmc_shared.xml\"/>\n"
                       "  <trace_source instanceName=\"pmc_b\" configPath=\"pmc_shared.xml\"/>\n"
                       "</trace_sources>"));
    topFile = pmc_cfg_api::canonicalPath((files.temp.path() / "trace_sources.xml").u8string());
    topFileOfGivenTexts = topFile;
    givenTopTexts.clear();
    pmc_harness::useTopLevelPath(wholeOptions, topFile);
    whole = std::make_unique<pmc_harness::Session>(wholeOptions, plainEntryPoints, events);
    std::string error;
    started = whole->start(error);
    scheduler = std::make_unique<lsp::CheckScheduler>(
        options, entryPoints, lsp::CheckSettings{topFile, ""}, documents,
        [this](const lsp::CheckedTexts& checked, const lsp::DocumentStore::Snapshot& texts) {
          seen.push_back(compared(checked, texts));
        });
    scheduler->watchFiles(true);
    scheduler->start();
  }
  ~WatchedWorkspace() { scheduler->stop(); }
  WatchedWorkspace(const WatchedWorkspace&) = delete;
  WatchedWorkspace& operator=(const WatchedWorkspace&) = delete;

  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  std::string pathOf(const std::string& name) const {
    return pmc_cfg_api::canonicalPath((files.temp.path() / name).u8string());
  }
  std::string uriOf(const std::string& name) const { return files.root + "/" + name; }
  std::string text(const std::string& name) const { return files.text(name); }
  void open(const std::string& name, const std::string& text) {
    documents.open(lsp::Document{uriOf(name), pathOf(name), text, 1});
    scheduler->requestCheck();
  }
  void change(const std::string& name, const std::string& text) {
    documents.change(uriOf(name), text, 2);
    scheduler->requestCheck();
  }
  void close(const std::string& name) {
    documents.close(uriOf(name));
    scheduler->requestCheck();
  }
  // Writes the file on disk, or removes it when `text` is null, as the watchers then tell.
  void changeOnDisk(const std::string& name, const std::string* text) {
    settle();  // so that no check reads the file while it changes
    if (text != nullptr) {
      writeFile(name, *text);
    } else {
      std::error_code error;
      std::filesystem::remove(files.temp.path() / name, error);
    }
    scheduler->filesChanged();
  }
  // Waits for the check of the documents as they are.
  void settle() { scheduler->latestCheck(); }

  bool started = false;
  std::vector<Seen> seen;  // written by the checking thread before each check is awaited

 private:
  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(files.temp.path() / name, std::ios::binary) << text;
  }

  // The whole check of the documents of `texts`, as the server makes one: given the open
  // documents among the files it reads, again until it reads no other.
  Seen compared(const lsp::CheckedTexts& checked, const lsp::DocumentStore::Snapshot& texts) {
    Seen result;
    result.served = pmc_cfg_api::writeCheckReport(checked.report);
    std::string top;
    std::string reason;
    for (const auto& document : texts.open) {
      if (document->path == topFile) top = document->text;
    }
    if (top.empty()) pmc_cfg_api::readFileText(topFile, top, reason);
    for (const std::string& given : givenTopTexts) result.partial = result.partial || given != top;
    givenTopTexts.clear();

    std::set<std::string> read{topFile};
    pmc_harness::CheckReport report;
    for (std::size_t before = 0; before != read.size();) {
      before = read.size();
      std::vector<std::pair<std::string, std::string>> given;
      for (const auto& document : texts.open) {
        if (read.count(document->path) != 0) given.emplace_back(document->path, document->text);
      }
      report = whole->checkTexts(given);
      const auto add = [&](const std::string& file) {
        if (!file.empty()) read.insert(pmc_cfg_api::canonicalPath(file));
      };
      add(report.file);
      for (const pmc_cfg_api::CheckProblem& problem : report.problems) add(problem.file);
      for (const pmc_cfg_api::CheckedSource& source : report.sources) {
        add(source.file);
        add(source.script);
        for (const pmc_cfg_api::CheckProblem& problem : source.problems) add(problem.file);
      }
    }
    const std::string folder =
        pmc_cfg_api::narrowOfPath(pmc_cfg_api::pathOfNarrow(topFile).parent_path());
    pmc_harness::applyPolicy(report, pmc_harness::loadCheckPolicy(folder, {}));
    result.whole = pmc_cfg_api::writeCheckReport(report);
    return result;
  }

  const ExampleWorkspace files;
  std::string topFile;
  QuietEvents events;
  const pmc_harness::SessionOptions options;
  pmc_harness::SessionOptions wholeOptions;
  const pmc_harness::EntryPoints entryPoints = linkedEntryPoints(recordingTopTexts);
  const pmc_harness::EntryPoints plainEntryPoints = linkedEntryPoints();
  std::unique_ptr<pmc_harness::Session> whole;
  lsp::DocumentStore documents;
  std::unique_ptr<lsp::CheckScheduler> scheduler;
};

TEST(LspCheckSchedulerTest, EveryCheckAfterRandomEditsIsTheWholeCheck) {
  WatchedWorkspace workspace;
  ASSERT_TRUE(workspace.started);
  const std::vector<std::string> names = {"trace_sources.xml", "pmc_register.xml", "pmc_script.xml",
                                          "pmc_shared.xml"};
  std::map<std::string, std::string> texts;
  for (const std::string& name : names) {
    texts[name] = workspace.text(name);
    workspace.open(name, texts[name]);
  }
  workspace.settle();
  // What an author does while typing (characters and elements in and out, names changed), and
  // what else happens meanwhile: a document closed (its file read from disk again) and opened
  // anew, the script deleted and written again, a closed file changed on disk.
  const std::vector<std::string> pieces = {"<",
                                           "\"",
                                           ">",
                                           "x",
                                           "\n",
                                           " name=\"pmc\"",
                                           " name=\"pmc_b\"",
                                           " lsb=\"40\"",
                                           "</register_set>",
                                           "<field name=\"F\" lsb=\"3\"/>",
                                           "<config name=\"check_halt_cap\" value=\"no\"/>"};
  const std::string script = workspace.text("pmc_trace.py");
  const std::string topText = texts[names[0]];
  std::mt19937 random(36);
  const auto below = [&](std::size_t bound) {
    return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  };
  std::set<std::string> closed;
  for (int step = 0; step < 150; ++step) {
    // The top-level file is edited less often than the sources' files.
    const std::string& name = names[below(8) == 0 ? 0 : 1 + below(names.size() - 1)];
    const std::size_t what = below(20);
    if (closed.count(name) != 0) {
      closed.erase(name);
      workspace.open(name, texts[name]);
    } else if (what == 0) {
      closed.insert(name);
      workspace.close(name);
    } else if (what == 1) {
      workspace.changeOnDisk("pmc_trace.py", below(2) == 0 ? nullptr : &script);
    } else if (what == 2 && !closed.empty()) {
      const std::string& file = *closed.begin();
      texts[file] += "\n";
      workspace.changeOnDisk(file, &texts[file]);
    } else {
      std::string& text = texts[name];
      const std::size_t at = below(text.size() + 1);
      if (name == names[0] && text != topText) {
        text = topText;  // the top-level file's edit undone: its sources are read again
      } else if (below(2) == 0) {
        text.erase(at, 1 + below(6));
      } else {
        text.insert(at, pieces[below(pieces.size())]);
      }
      workspace.change(name, text);
    }
    // Most changes are checked one by one, others merged into one check.
    if (below(4) != 0) workspace.settle();
  }
  workspace.settle();
  std::size_t partial = 0;
  std::size_t withErrors = 0;
  for (std::size_t i = 0; i < workspace.seen.size(); ++i) {
    SCOPED_TRACE("check " + std::to_string(i));
    EXPECT_EQ(workspace.seen[i].served, workspace.seen[i].whole);
    if (workspace.seen[i].partial) ++partial;
    if (workspace.seen[i].served.find("\"level\":\"error\"") != std::string::npos) ++withErrors;
  }
  // Both ways were taken many times, and the edits broke the files.
  EXPECT_GE(partial, 30u) << workspace.seen.size();
  EXPECT_GE(workspace.seen.size() - partial, 20u) << workspace.seen.size();
  EXPECT_GT(withErrors, 0u);
}

TEST(LspCheckSchedulerTest, AFileNamedByTwoSourcesIsCheckedAgainForBoth) {
  // Each edit is of the file's text as the edit before left it; each is checked with the two
  // sources that name the file alone, and answers as the whole check.
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"name=\"pmc_a\"", "name=\"pmc_b\""},  // named as the second source
      {"lsb=\"20\"", "lsb=\"40\""},          // a field out of range
      {"<register_set name=\"PMC_MMIO\"", "<register_set name=\"PMC_MMIO"},  // no longer XML
      {"<register_set name=\"PMC_MMIO", "<register_set name=\"PMC_MMIO\""},  // mended
      {"name=\"pmc_b\"", "name=\"pmc_a\""},  // named as the first again
  };
  WatchedWorkspace workspace;
  ASSERT_TRUE(workspace.started);
  std::string text = workspace.text("pmc_shared.xml");
  workspace.open("pmc_shared.xml", text);
  workspace.settle();
  for (const auto& [from, to] : edits) {
    SCOPED_TRACE(to);
    ASSERT_NE(text.find(from), std::string::npos);
    text = WatchedWorkspace::replaced(text, from, to);
    const std::size_t before = workspace.seen.size();
    workspace.change("pmc_shared.xml", text);
    workspace.settle();
    ASSERT_EQ(workspace.seen.size(), before + 1);
    EXPECT_EQ(workspace.seen.back().served, workspace.seen.back().whole);
    EXPECT_TRUE(workspace.seen.back().partial);
  }
}
}  // namespace
