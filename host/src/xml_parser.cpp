#include "host/xml_parser.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>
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
// line.
class OpenXmlDocument {
 public:
  // `text` is the file's bytes, which the document is parsed from in place.
  OpenXmlDocument(const std::string& path, std::vector<char> text);
  OpenXmlDocument(const OpenXmlDocument&) = delete;
  OpenXmlDocument& operator=(const OpenXmlDocument&) = delete;

  // Parses the text; false when it is not XML.
  bool parse();
  const void* root() const { return document.internal_object(); }
  const std::string& path() const { return filePath; }
  // The line, from 1, that holds the byte at `offset`; 0 when the offset is not within the file.
  std::size_t lineOf(std::ptrdiff_t offset) const;

  pugi::xml_document document;

 private:
  std::string filePath;
  std::size_t size;
  // Where the line feeds are, taken before parsing rewrites the text: one bit per byte of the
  // file, 64 a word, and per word the line feeds before it, so that a file of line feeds costs a
  // quarter of its size here. Parsing keeps every element where the file has it, so the offsets
  // pugixml reports are offsets into the file.
  std::vector<std::uint64_t> lineFeeds;
  std::vector<std::size_t> lineFeedsBefore;
  std::vector<char> text;
};

OpenXmlDocument::OpenXmlDocument(const std::string& path, std::vector<char> bytes)
    : filePath(path),
      size(bytes.size()),
      lineFeeds(bytes.size() / 64 + 1),
      lineFeedsBefore(bytes.size() / 64 + 1),
      text(std::move(bytes)) {
  std::size_t seen = 0;
  for (std::size_t word = 0; word < lineFeeds.size(); ++word) {
    lineFeedsBefore[word] = seen;
    const std::size_t end = std::min(size, word * 64 + 64);
    for (std::size_t offset = word * 64; offset < end; ++offset) {
      if (text[offset] == '\n') lineFeeds[word] |= std::uint64_t{1} << (offset % 64);
    }
    seen += std::bitset<64>(lineFeeds[word]).count();
  }
}

bool OpenXmlDocument::parse() {
  return static_cast<bool>(document.load_buffer_inplace(text.data(), size, pugi::parse_default));
}

std::size_t OpenXmlDocument::lineOf(std::ptrdiff_t offset) const {
  if (offset < 0 || static_cast<std::size_t>(offset) > size) return 0;
  const auto at = static_cast<std::size_t>(offset);
  // The line feeds before the offset: those of the words before its own, and in its own word
  // the bits below its own.
  const std::uint64_t below = (std::uint64_t{1} << (at % 64)) - 1;
  return 1 + lineFeedsBefore[at / 64] + std::bitset<64>(lineFeeds[at / 64] & below).count();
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

// Opens `path` for reading, each '\\' taken as a separator on POSIX as nativePath takes it.
int openPath(std::string path) {
#if !defined(_WIN32)
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return openForReading(path.c_str());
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
  delete document;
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
  std::vector<char> text;
  bool read = false;
  try {
    text.resize(expected);
    std::size_t size = 0;
    read = regular && readAll(descriptor, text.data(), expected, size);
    text.resize(size);
  } catch (const std::bad_alloc&) {
    read = false;  // a file too large for the memory at hand does not open
  }
  closeFile(descriptor);
  if (!read) return false;
  auto open = std::make_unique<OpenXmlDocument>(path, std::move(text));
  if (!open->parse()) return false;
  OpenDocuments& documents = openDocuments();
  const MutexLock lock(documents.mutex);
  documents.byRoot.insert(documents.find(open->root()), open.get());
  document = open.release();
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
