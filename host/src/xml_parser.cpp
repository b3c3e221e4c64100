#include "host/xml_parser.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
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

#include "mutex.h"

namespace qel {
// An open document and where it came from, so that messages about its nodes can name file and
// line, in one block: the object, then the offset of every line's first byte (from 0 on), then
// the bytes of the path, then, when the block keeps it, the text the document is parsed from.
class OpenXmlDocument {
 public:
  // Null when there is no memory for it. `text` is the file, before parsing rewrites it; with
  // `keepText` the block keeps a copy of it, which `keptText` answers.
  static OpenXmlDocument* create(const std::string& path, const char* text, std::size_t size,
                                 bool keepText);
  static void destroy(OpenXmlDocument* open) noexcept;
  OpenXmlDocument(const OpenXmlDocument&) = delete;
  OpenXmlDocument& operator=(const OpenXmlDocument&) = delete;

  const void* root() const { return document.internal_object(); }
  std::string path() const { return std::string(pathBytes(), pathLength); }
  // The line, from 1, that holds the byte at `offset`; 0 when the offset is not within the file.
  std::size_t lineOf(std::ptrdiff_t offset) const;

  char* keptText() { return pathBytes() + pathLength; }

  pugi::xml_document document;

 private:
  OpenXmlDocument(std::size_t size, std::size_t lineCount, std::size_t pathLength)
      : size(size), lineCount(lineCount), pathLength(pathLength) {}
  ~OpenXmlDocument() = default;

  std::size_t* lineStarts() { return reinterpret_cast<std::size_t*>(this + 1); }
  const std::size_t* lineStarts() const { return reinterpret_cast<const std::size_t*>(this + 1); }
  char* pathBytes() { return reinterpret_cast<char*>(lineStarts() + lineCount); }
  const char* pathBytes() const { return reinterpret_cast<const char*>(lineStarts() + lineCount); }

  std::size_t size;
  std::size_t lineCount;
  std::size_t pathLength;
};

static_assert(sizeof(OpenXmlDocument) % alignof(std::size_t) == 0,
              "the line starts follow the object");

namespace {
// Calls `found` with the offset of the first byte of every line of `text` after the first;
// memchr finds the line ends much faster than a count byte by byte would.
template <typename Found>
void forEachLineStart(const char* text, std::size_t size, Found found) {
  const char* const end = text + size;
  for (const char* at = text; at != end;) {
    const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (newline == nullptr) break;
    at = static_cast<const char*>(newline) + 1;
    found(static_cast<std::size_t>(at - text));
  }
}
}  // namespace

OpenXmlDocument* OpenXmlDocument::create(const std::string& path, const char* text,
                                         std::size_t size, bool keepText) {
  // One pass gathers the line starts, on the stack for a file of a usual length.
  constexpr std::size_t stackLines = 256;
  std::size_t onStack[stackLines];
  onStack[0] = 0;
  std::vector<std::size_t> onHeap;
  std::size_t lineCount = 1;
  forEachLineStart(text, size, [&](std::size_t start) {
    if (lineCount < stackLines) {
      onStack[lineCount] = start;
    } else {
      if (onHeap.empty()) onHeap.assign(onStack, onStack + stackLines);
      onHeap.push_back(start);
    }
    ++lineCount;
  });
  const std::size_t* const starts = onHeap.empty() ? onStack : onHeap.data();
  void* const block = ::operator new(sizeof(OpenXmlDocument) + lineCount * sizeof(std::size_t) +
                                         path.size() + (keepText ? size : 0),
                                     std::nothrow);
  if (block == nullptr) return nullptr;
  auto* const open = new (block) OpenXmlDocument(size, lineCount, path.size());
  std::memcpy(open->lineStarts(), starts, lineCount * sizeof(std::size_t));
  std::memcpy(open->pathBytes(), path.data(), path.size());
  if (keepText && size != 0) std::memcpy(open->keptText(), text, size);
  return open;
}

void OpenXmlDocument::destroy(OpenXmlDocument* open) noexcept {
  if (open == nullptr) return;
  open->~OpenXmlDocument();
  ::operator delete(open);
}

std::size_t OpenXmlDocument::lineOf(std::ptrdiff_t offset) const {
  if (offset < 0 || static_cast<std::size_t>(offset) > size) return 0;
  const std::size_t* const starts = lineStarts();
  return static_cast<std::size_t>(
      std::upper_bound(starts, starts + lineCount, static_cast<std::size_t>(offset)) - starts);
}

namespace {
// The documents that open parsers hold, ordered by their root. Parsers in different threads
// open, close and describe at once. A process holds few documents open at a time, and the list
// keeps its room, so opening and closing one costs no allocation once it has grown.
struct OpenDocuments {
  Mutex mutex;  // guards the list below
  std::vector<const OpenXmlDocument*> byRoot QEL_STANDIN_GUARDED_BY(mutex);

  // Where a document of that root is, or would be, in the list. The caller holds the lock.
  std::vector<const OpenXmlDocument*>::iterator find(const void* root) QEL_STANDIN_REQUIRES(mutex) {
    return std::lower_bound(byRoot.begin(), byRoot.end(), root,
                            [](const OpenXmlDocument* open, const void* wanted) {
                              return std::less<const void*>()(open->root(), wanted);
                            });
  }
  // The document of that root, or null. The caller holds the lock.
  const OpenXmlDocument* at(const void* root) QEL_STANDIN_REQUIRES(mutex) {
    const auto found = find(root);
    return found != byRoot.end() && (*found)->root() == root ? *found : nullptr;
  }
};

OpenDocuments& openDocuments() {
  static OpenDocuments documents;
  return documents;
}

// A buffer from pugixml's allocator, which a document can take over; freed unless released.
class ParseBuffer {
 public:
  // None for 0 bytes.
  explicit ParseBuffer(std::size_t size)
      : bytes(size != 0 ? static_cast<char*>(pugi::get_memory_allocation_function()(size))
                        : nullptr) {}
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

// Opens `path` for reading, each '\\' taken as a separator on POSIX as nativePath takes it; paths
// of a usual length are converted on the stack.
int openPath(const std::string& path) {
#if defined(_WIN32)
  return openForReading(path.c_str());
#else
  char onStack[512];
  std::string onHeap;
  char* native = onStack;
  if (path.size() >= sizeof onStack) {
    onHeap.resize(path.size() + 1);
    native = &onHeap[0];
  }
  std::replace_copy(path.begin(), path.end(), native, '\\', '/');
  native[path.size()] = '\0';
  return openForReading(native);
#endif
}
}  // namespace

XmlParser::XmlParser() {
  // Made before the first parser is complete, the record is destroyed after the last one, static
  // parsers included.
  openDocuments();
}

XmlParser::~XmlParser() { close(); }

void XmlParser::close() {
  if (document == nullptr) return;
  OpenDocuments& documents = openDocuments();
  {
    const MutexLock lock(documents.mutex);
    const auto found = documents.find(document->root());
    if (found != documents.byRoot.end() && *found == document) documents.byRoot.erase(found);
  }
  OpenXmlDocument::destroy(document);
  document = nullptr;
}

bool XmlParser::Open(const std::string& path) {
  close();

  // The checks are made on the descriptor itself, so a file swapped for something else in the
  // meantime cannot slip in. Opening does not block even for a pipe without a writer, and
  // nothing but a regular file is read: /dev/zero or a pipe would never end.
  const int descriptor = openPath(path);
  if (descriptor < 0) return false;
  FileStatus status{};
  const bool regular = getStatus(descriptor, status) == 0 && isRegular(status) &&
                       status.st_size >= 0 &&
                       static_cast<std::uint64_t>(status.st_size) <
                           static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
  // A file that grows while it is read is taken as it was when it was opened.
  const std::size_t expected = regular ? static_cast<std::size_t>(status.st_size) : 0;
  // A file of a usual size is read on the stack and copied into the document's block, which
  // makes one allocation of the two; a larger one is read into a buffer the document takes over.
  constexpr std::size_t stackSize = 4096;
  char onStack[stackSize];
  const bool small = expected <= stackSize;
  ParseBuffer buffer(small ? 0 : expected + 1);  // +1: the allocator may answer null for 0 bytes
  char* const into = small ? onStack : buffer.get();
  std::size_t size = 0;
  const bool read = regular && into != nullptr && readAll(descriptor, into, expected, size);
  closeFile(descriptor);
  if (!read) return false;

  // The line starts are taken before parsing, which rewrites the text in place; parsing keeps
  // every element where the file has it, so the offsets pugixml reports are offsets into the file.
  OpenXmlDocument* const open = OpenXmlDocument::create(path, into, size, small);
  if (open == nullptr) return false;
  const pugi::xml_parse_result result =
      small ? open->document.load_buffer_inplace(open->keptText(), size, pugi::parse_default)
            : open->document.load_buffer_inplace_own(buffer.release(), size, pugi::parse_default);
  if (!result) {
    OpenXmlDocument::destroy(open);
    return false;
  }
  document = open;
  OpenDocuments& documents = openDocuments();
  const MutexLock lock(documents.mutex);
  documents.byRoot.insert(documents.find(open->root()), open);
  return true;
}

pugi::xml_node XmlParser::top_node() {
  return document != nullptr ? document->document.document_element() : pugi::xml_node();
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
  const OpenXmlDocument* const open = documents.at(root);
  if (open == nullptr) return "<xml>";
  std::string location = open->path();
  if (const std::size_t line = open->lineOf(offset)) location += ':' + std::to_string(line);
  return location;
}

std::string XmlParser::describeFile(const pugi::xml_node& node) {
  const void* const root = node.root().internal_object();
  OpenDocuments& documents = openDocuments();
  const MutexLock lock(documents.mutex);
  const OpenXmlDocument* const open = documents.at(root);
  return open != nullptr ? open->path() : std::string("<xml>");
}
}  // namespace qel
