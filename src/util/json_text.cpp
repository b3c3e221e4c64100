#include "util/json_text.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cstring>
#include <new>

namespace pmc_cfg_api {
namespace {
// Readers whose stack grows on the heap, or from a pool.
using JsonReader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;
using PooledJsonReader =
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonPoolAllocator>;

// Forwards the reader's events to the document being built, refusing any nesting beyond the
// limit.
template <typename Document>
class DepthLimitedHandler {
 public:
  explicit DepthLimitedHandler(Document& target) : target(target) {}

  bool Null() { return target.Null(); }
  bool Bool(bool b) { return target.Bool(b); }
  bool Int(int i) { return target.Int(i); }
  bool Uint(unsigned i) { return target.Uint(i); }
  bool Int64(int64_t i) { return target.Int64(i); }
  bool Uint64(uint64_t i) { return target.Uint64(i); }
  bool Double(double d) { return target.Double(d); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
    return target.RawNumber(text, length, copy);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return target.String(text, length, copy);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return target.Key(text, length, copy);
  }
  bool StartObject() { return enter() && target.StartObject(); }
  bool EndObject(rapidjson::SizeType count) {
    --depth;
    return target.EndObject(count);
  }
  bool StartArray() { return enter() && target.StartArray(); }
  bool EndArray(rapidjson::SizeType count) {
    --depth;
    return target.EndArray(count);
  }

 private:
  bool enter() { return ++depth <= maxJsonDepth; }

  Document& target;
  unsigned int depth = 0;
};

template <typename Document, typename Reader, typename Stream, unsigned flags>
struct IterativeParse {
  bool operator()(Document& document) {
    DepthLimitedHandler<Document> handler(document);
    parsed = !reader.template Parse<flags>(stream, handler).IsError();
    return parsed;
  }

  Stream& stream;
  Reader& reader;
  bool parsed = false;
};

template <unsigned flags = rapidjson::kParseIterativeFlag, typename Document, typename Reader,
          typename Stream>
bool populate(Stream& stream, Document& document, Reader& reader) {
  IterativeParse<Document, Reader, Stream, flags> parse{stream, reader};
  document.Populate(parse);
  if (!parse.parsed) document.SetNull();
  return parse.parsed;
}

template <typename Document, typename Reader>
bool populate(const char* text, Document& document, Reader& reader) {
  rapidjson::StringStream stream(text);
  return populate(stream, document, reader);
}

// An output stream of rapidjson's Writer that appends to a string.
class AppendStream {
 public:
  using Ch = char;
  explicit AppendStream(std::string& out) : out(out) {}
  void Put(char c) { out.push_back(c); }
  void Flush() {}

 private:
  std::string& out;
};

// For each byte, what rapidjson's Writer writes after a backslash for it ('u' for \u00XX), or
// 0 when the byte is written as it is.
constexpr char escapes[256] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f',  'r', 'u', 'u',  // 00
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',  'u', 'u', 'u',  // 10
    0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    // 20
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    // 30
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    // 40
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\', 0,   0,   0,    // 50
};                                                                                    // 60 to FF: 0
}  // namespace

bool parseJson(const std::string& text, JsonDocument& document) {
  return parseJson(text.c_str(), document);
}

bool parseJson(const char* text, JsonDocument& document) {
  JsonReader reader;
  return populate(text, document, reader);
}

bool parseJson(const char* text, LocalJsonDocument& document) {
  PooledJsonReader reader(&document.readerStack());
  return populate(text, document.get(), reader);
}

bool parseJsonInPlace(char* text, LocalJsonDocument& document) {
  PooledJsonReader reader(&document.readerStack());
  rapidjson::InsituStringStream stream(text);
  return populate<rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag>(
      stream, document.get(), reader);
}

ParseBuffer::ParseBuffer(const char* source) : text(local) {
  const std::size_t length = std::strlen(source);
  if (length >= sizeof local) {
    // Without memory this throws, and the call fails as a whole: an empty copy would read as a
    // text that does not parse.
    heap.reset(new char[length + 1]);
    text = heap.get();
  }
  std::memcpy(text, source, length + 1);
}

bool parseJson(const char* text, PooledJsonDocument& document) {
  JsonReader reader;
  return populate(text, document, reader);
}

bool parseJson(std::string_view text, rapidjson::Document& document) {
  // A zero byte would read as the end of the text, and what follows it would go unseen.
  if (text.find('\0') != std::string_view::npos) {
    document.SetNull();
    return false;
  }
  JsonReader reader;
  rapidjson::MemoryStream stream(text.data(), text.size());
  return populate(stream, document, reader);
}

std::string writeJson(const JsonValue& value) {
  std::string text;
  appendJson(text, value);
  return text;
}

void appendJson(std::string& out, const JsonValue& value) {
  // The writer's stack of open arrays and objects starts in a buffer here, as the values written
  // rarely nest deeper than a few levels.
  alignas(16) char levelBuffer[640];
  JsonPoolAllocator levelAllocator(levelBuffer, sizeof levelBuffer);
  AppendStream stream(out);
  rapidjson::Writer<AppendStream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonPoolAllocator> writer(
      stream, &levelAllocator);
  value.Accept(writer);
}

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  out.push_back('"');
  // Runs of bytes that need no escape go in one append each.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char escape = escapes[static_cast<unsigned char>(text[i])];
    if (escape == 0) continue;
    out.append(text.data() + runStart, i - runStart);
    runStart = i + 1;
    if (escape != 'u') {
      const char pair[2] = {'\\', escape};
      out.append(pair, 2);
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const char sequence[6] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 15]};
    out.append(sequence, 6);
  }
  out.append(text.data() + runStart, text.size() - runStart);
  out.push_back('"');
}

void appendJsonInteger(std::string& out, int number) {
  char digits[16];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, static_cast<std::size_t>(written.ptr - digits));
}
}  // namespace pmc_cfg_api
