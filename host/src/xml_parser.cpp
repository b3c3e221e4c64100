#include "host/xml_parser.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/native_path.h"
#include "mutex.h"

namespace qel {
namespace {
// Where an open document came from, so that messages about its nodes can name file and line.
struct DocumentSource {
  std::string path;
  std::size_t size = 0;
  std::vector<std::size_t> lineStarts;  // the offset of every line's first byte, from 0 on
};

// The documents that open parsers hold, by their root. Parsers in different threads open, close
// and describe at once.
struct OpenDocuments {
  Mutex mutex;  // guards the map below
  std::map<const void*, DocumentSource> byRoot QEL_STANDIN_GUARDED_BY(mutex);
};

OpenDocuments& openDocuments() {
  static OpenDocuments documents;
  return documents;
}

void forget(const pugi::xml_document& document) {
  OpenDocuments& documents = openDocuments();
  const MutexLock lock(documents.mutex);
  documents.byRoot.erase(document.internal_object());
}

// The offsets at which the lines of `text` begin: 0, and each one after a '\n'.
std::vector<std::size_t> findLineStarts(const char* text, std::size_t size) {
  std::vector<std::size_t> starts;
  // Room for lines of a typical length, so that a file takes one block, or a few for a file of
  // short lines; memchr finds the line ends much faster than a count byte by byte would.
  starts.reserve(1 + size / 32);
  starts.push_back(0);
  const char* const end = text + size;
  for (const char* at = text; at != end;) {
    const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (newline == nullptr) break;
    at = static_cast<const char*>(newline) + 1;
    starts.push_back(static_cast<std::size_t>(at - text));
  }
  return starts;
}

// A buffer from pugixml's allocator, which a document can take over; freed unless released.
class ParseBuffer {
 public:
  explicit ParseBuffer(std::size_t size)
      : bytes(static_cast<char*>(pugi::get_memory_allocation_function()(size))) {}
  ~ParseBuffer() {
    if (bytes != nullptr) pugi::get_memory_deallocation_function()(bytes);
  }
  ParseBuffer(const ParseBuffer&) = delete;
  ParseBuffer& operator=(const ParseBuffer&) = delete;

  char* get() const { return bytes; }
  char* release() {
    char* const released = bytes;
    bytes = nullptr;
    return released;
  }

 private:
  char* bytes;
};

#if defined(_WIN32)
using FileStatus = struct _stat64;
int openForReading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int getStatus(int descriptor, FileStatus& status) { return _fstat64(descriptor, &status); }
bool isRegular(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
long long readSome(int descriptor, char* into, std::size_t count) {
  const unsigned int chunk = static_cast<unsigned int>(
      std::min<std::size_t>(count, static_cast<std::size_t>(std::numeric_limits<int>::max())));
  return _read(descriptor, into, chunk);
}
void closeFile(int descriptor) { _close(descriptor); }
#else
using FileStatus = struct stat;
int openForReading(const char* path) { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
int getStatus(int descriptor, FileStatus& status) { return ::fstat(descriptor, &status); }
bool isRegular(const FileStatus& status) { return S_ISREG(status.st_mode); }
long long readSome(int descriptor, char* into, std::size_t count) {
  return ::read(descriptor, into, count);
}
void closeFile(int descriptor) { ::close(descriptor); }
#endif

// Reads the open file's first `size` bytes, or fewer if it ends sooner, into `into`, and sets
// `count` to how many it read. Answers false on a read error.
bool readAll(int descriptor, char* into, std::size_t size, std::size_t& count) {
  count = 0;
  while (count < size) {
    const long long got = readSome(descriptor, into + count, size - count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  return true;
}
}  // namespace

XmlParser::XmlParser() {
  // Made before the first parser is complete, the record is destroyed after the last one, static
  // parsers included.
  openDocuments();
}

XmlParser::~XmlParser() {
  if (document) forget(*document);
}

bool XmlParser::Open(const std::string& path) {
  if (document) forget(*document);
  document.reset();

  // The checks are made on the descriptor itself, so a file swapped for something else in the
  // meantime cannot slip in. Opening does not block even for a pipe without a writer, and
  // nothing but a regular file is read: /dev/zero or a pipe would never end.
  const int descriptor = openForReading(nativePath(path).c_str());
  if (descriptor < 0) return false;
  FileStatus status{};
  const bool regular = getStatus(descriptor, status) == 0 && isRegular(status) &&
                       status.st_size >= 0 &&
                       static_cast<std::uint64_t>(status.st_size) <
                           static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
  // A file that grows while it is read is taken as it was when it was opened.
  const std::size_t expected = regular ? static_cast<std::size_t>(status.st_size) : 0;
  ParseBuffer buffer(expected + 1);  // +1: the allocator may answer null for 0 bytes
  std::size_t size = 0;
  const bool read =
      regular && buffer.get() != nullptr && readAll(descriptor, buffer.get(), expected, size);
  closeFile(descriptor);
  if (!read) return false;

  DocumentSource source;
  source.path = path;
  source.size = size;
  // Taken before parsing, which rewrites the buffer in place; parsing keeps every element
  // where the file has it, so the offsets pugixml reports are offsets into the file.
  source.lineStarts = findLineStarts(buffer.get(), size);

  auto parsed = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result =
      parsed->load_buffer_inplace_own(buffer.release(), size, pugi::parse_default);
  if (!result) return false;
  document = std::move(parsed);
  OpenDocuments& documents = openDocuments();
  const MutexLock lock(documents.mutex);
  documents.byRoot[document->internal_object()] = std::move(source);
  return true;
}

pugi::xml_node XmlParser::top_node() {
  return document ? document->document_element() : pugi::xml_node();
}

std::string XmlParser::getAttribute(pugi::xml_node_iterator& node, std::string name) {
  return node->attribute(name.c_str()).value();
}

std::string XmlParser::getAttribute(const pugi::xml_node& node, std::string name) {
  return node.attribute(name.c_str()).value();
}

std::string XmlParser::describeLocation(const pugi::xml_node& node) {
  const void* const root = node.root().internal_object();
  const std::ptrdiff_t offset = node.offset_debug();
  OpenDocuments& documents = openDocuments();
  const MutexLock lock(documents.mutex);
  const auto found = documents.byRoot.find(root);
  if (found == documents.byRoot.end()) return "<xml>";
  const DocumentSource& source = found->second;
  std::string location = source.path;
  if (offset >= 0 && static_cast<std::size_t>(offset) <= source.size) {
    const std::vector<std::size_t>& starts = source.lineStarts;
    const auto next =
        std::upper_bound(starts.begin(), starts.end(), static_cast<std::size_t>(offset));
    location += ':' + std::to_string(next - starts.begin());
  }
  return location;
}

std::string XmlParser::describeFile(const pugi::xml_node& node) {
  const void* const root = node.root().internal_object();
  OpenDocuments& documents = openDocuments();
  const MutexLock lock(documents.mutex);
  const auto found = documents.byRoot.find(root);
  return found != documents.byRoot.end() ? found->second.path : std::string("<xml>");
}
}  // namespace qel
