/*
 * Reads a whole regular file into a string through low-level descriptors, with small wrappers that
 * hide the differences between Windows and POSIX. readFileText opens the path, examines the open
 * descriptor, sizes the text from its status and then fills it in a loop. The outcome is told by a
 * FileRead value.
 */
#include "util/file_text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <system_error>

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

namespace pmc_cfg_api {
namespace {
#if defined(_WIN32)
using FileStatus = struct _stat64;
// Binary mode keeps carriage returns and a Ctrl-Z byte as they are, so the bytes read can match
// the size in the status.
int openForReading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int statusOf(int descriptor, FileStatus& status) { return _fstat64(descriptor, &status); }
bool isRegular(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
bool isDirectory(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFDIR; }
// Windows refuses to open a directory as a file; the path's status tells why.
bool isDirectoryPath(const char* path) {
  FileStatus status{};
  return _stat64(path, &status) == 0 && isDirectory(status);
}
long long readSome(int descriptor, char* into, std::size_t count) {
  // _read returns an int, so one request is capped at the largest int; the caller's loop fetches
  // the rest.
  const unsigned int chunk = static_cast<unsigned int>(
      std::min<std::size_t>(count, static_cast<std::size_t>(std::numeric_limits<int>::max())));
  return _read(descriptor, into, chunk);
}
void closeFile(int descriptor) { _close(descriptor); }
#else
using FileStatus = struct stat;
int openForReading(const char* path) { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
int statusOf(int descriptor, FileStatus& status) { return ::fstat(descriptor, &status); }
bool isRegular(const FileStatus& status) { return S_ISREG(status.st_mode); }
bool isDirectory(const FileStatus& status) { return S_ISDIR(status.st_mode); }
// POSIX lets a directory be opened for reading, so there the status of the open descriptor reveals
// it instead.
bool isDirectoryPath(const char*) { return false; }
long long readSome(int descriptor, char* into, std::size_t count) {
  return ::read(descriptor, into, count);
}
void closeFile(int descriptor) { ::close(descriptor); }
#endif

// Closes the descriptor however the reading ends.
struct OpenFile {
  int descriptor;
  ~OpenFile() { closeFile(descriptor); }
};

std::string systemText(int error) { return std::generic_category().message(error); }
}  // namespace

FileRead readFileText(const std::string& path, std::string& text, std::string& reason) {
  text.clear();
  const OpenFile file{openForReading(path.c_str())};
  if (file.descriptor < 0) {
    // Saved at once, because isDirectoryPath makes a system call that can overwrite errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return FileRead::missing;
    if (isDirectoryPath(path.c_str())) return FileRead::directory;
    reason = systemText(error);
    return FileRead::failed;
  }
  FileStatus status{};
  if (statusOf(file.descriptor, status) != 0) {
    reason = systemText(errno);
    return FileRead::failed;
  }
  if (isDirectory(status)) return FileRead::directory;
  if (!isRegular(status)) return FileRead::notRegular;
  if (status.st_size < 0 ||
      static_cast<std::uint64_t>(status.st_size) >= std::numeric_limits<std::size_t>::max() / 2) {
    reason = systemText(EFBIG);
    return FileRead::failed;
  }
  // A file that grows while it is read is taken as it was when it was opened.
  text.resize(static_cast<std::size_t>(status.st_size));
  std::size_t count = 0;
  // One read may return less than was asked: for 10 bytes, reads of 6 and 4 fill the text from
  // offsets 0 and 6.
  while (count < text.size()) {
    const long long got = readSome(file.descriptor, &text[count], text.size() - count);
    // A signal interrupted the read before it delivered data, so the same range is asked for
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = systemText(errno);
      text.clear();
      return FileRead::failed;
    }
    // The file ended early, as when it shrank after its status was taken; the resize below drops
    // the unfilled zeros.
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  text.resize(count);
  return FileRead::read;
}
}  // namespace pmc_cfg_api
