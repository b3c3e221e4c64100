#include "tools/check/fix_files.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tools/check/xml_names.h"
#include "util/host_path.h"

namespace pmc_harness {
namespace {
namespace fs = std::filesystem;

// The path of `path` as the narrow calls of the system take it (on Windows in the ANSI code
// page): as the check opened the file.
fs::path systemPath(const std::string& path) { return fs::path(path); }
// `path` as the check's report names files; where the narrow text cannot hold it, in UTF-8.
std::string shownPath(const fs::path& path) {
  std::string narrow;
  return pmc_cfg_api::narrowPath(path, narrow) ? narrow : path.u8string();
}

#if defined(_WIN32)
using FileStatus = struct _stat64;
int openToRead(const fs::path& path) {
  return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int createNew(const fs::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}
int statusOf(int descriptor, FileStatus& status) { return _fstat64(descriptor, &status); }
bool isRegular(const FileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
// At most 1 GiB at a time, which the int of the count and of the answer hold.
unsigned int chunkOf(std::size_t count) {
  return static_cast<unsigned int>(std::min<std::size_t>(count, std::size_t{1} << 30));
}
long long readSome(int descriptor, char* into, std::size_t count) {
  return _read(descriptor, into, chunkOf(count));
}
long long writeSome(int descriptor, const char* from, std::size_t count) {
  return _write(descriptor, from, chunkOf(count));
}
int flushToDisk(int descriptor) { return _commit(descriptor); }
// The new file takes the old one's place only as a whole; Windows keeps no mode bits beyond the
// read-only attribute, for which the replacement fails.
bool keepOwnerAndMode(int, const FileStatus&) { return true; }
int closeFile(int descriptor) { return _close(descriptor); }
bool replaceFile(const fs::path& temporary, const fs::path& target, std::string& reason) {
  // A plain rename on Windows refuses a target that exists.
  if (MoveFileExW(temporary.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  reason = std::system_category().message(static_cast<int>(GetLastError()));
  return false;
}
#else
using FileStatus = struct stat;
int openToRead(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
int createNew(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
}
int statusOf(int descriptor, FileStatus& status) { return ::fstat(descriptor, &status); }
bool isRegular(const FileStatus& status) { return S_ISREG(status.st_mode); }
long long readSome(int descriptor, char* into, std::size_t count) {
  return ::read(descriptor, into, count);
}
long long writeSome(int descriptor, const char* from, std::size_t count) {
  return ::write(descriptor, from, count);
}
int flushToDisk(int descriptor) { return ::fsync(descriptor); }
bool keepOwnerAndMode(int descriptor, const FileStatus& old) {
  // The new file goes back to the old one's owner and group where the system lets it: root may,
  // anyone else keeps it as their own (EPERM). The owner goes first, since a change of owner
  // clears the set-user-ID bits.
  if (::fchown(descriptor, old.st_uid, old.st_gid) != 0 && errno != EPERM) return false;
  return ::fchmod(descriptor, old.st_mode & 07777) == 0;
}
int closeFile(int descriptor) { return ::close(descriptor); }
bool replaceFile(const fs::path& temporary, const fs::path& target, std::string& reason) {
  std::error_code error;
  fs::rename(temporary, target, error);
  if (!error) return true;
  reason = error.message();
  return false;
}
#endif

std::string systemText(int error) { return std::generic_category().message(error); }

// Reads the whole regular file at `path` into `text`, and its owner and mode into `status`.
bool readWhole(const fs::path& path, std::string& text, FileStatus& status, std::string& reason) {
  const int descriptor = openToRead(path);
  if (descriptor < 0) {
    reason = systemText(errno);
    return false;
  }
  bool ok = statusOf(descriptor, status) == 0;
  if (!ok) reason = systemText(errno);
  if (ok && !isRegular(status)) {
    ok = false;
    reason = "not a regular file";
  }
  if (ok && status.st_size > 0) text.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  while (ok) {
    const long long got = readSome(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      reason = systemText(errno);
    }
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  closeFile(descriptor);
  return ok;
}

bool writeAll(int descriptor, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const long long put = writeSome(descriptor, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    written += static_cast<std::size_t>(put);
  }
  return true;
}

// Writes `text` as the whole new content of `target` through "TARGET.fix.tmp" beside it:
// written, flushed to the disk and closed, then renamed over `target`, so that the old content
// stays until the new one is whole. On failure `target` is as it was and the temporary file is
// gone; a temporary file that is already there is not touched.
bool replaceWhole(const fs::path& target, const std::string& text, const FileStatus& old,
                  std::string& reason) {
  fs::path temporary = target;
  temporary += ".fix.tmp";
  const std::string temporaryName = shownPath(temporary);
  const int descriptor = createNew(temporary);
  if (descriptor < 0) {
    reason = "cannot create " + temporaryName + ": " + systemText(errno);
    return false;
  }
  bool ok = writeAll(descriptor, text) && keepOwnerAndMode(descriptor, old) &&
            flushToDisk(descriptor) == 0;
  if (!ok) reason = "cannot write " + temporaryName + ": " + systemText(errno);
  // A write that the system had only buffered may still fail at the close.
  if (closeFile(descriptor) != 0 && ok) {
    ok = false;
    reason = "cannot write " + temporaryName + ": " + systemText(errno);
  }
  std::string renameReason;
  if (ok && !replaceFile(temporary, target, renameReason)) {
    ok = false;
    reason = "cannot rename " + temporaryName + " over it: " + renameReason;
  }
  if (!ok) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return ok;
}

bool overlaps(const TextChange& a, const TextChange& b) {
  return a.offset < b.offset + b.length && b.offset < a.offset + a.length;
}

std::string placeOf(const CheckProblem& problem) {
  return problem.file + ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column);
}

// The fixes of one file, in the order of the report.
struct FileFixes {
  std::string file;  // as the first of its problems names it
  std::vector<const CheckProblem*> problems;
};

class Fixer {
 public:
  explicit Fixer(FixResult& result) : result(result) {}

  void fixFile(const FileFixes& fixes) {
    fs::path target = systemPath(fixes.file);
    std::error_code error;
    // A fix through a symbolic link changes the file it points to and keeps the link.
    if (fs::is_symlink(fs::symlink_status(target, error))) {
      target = fs::canonical(target, error);
      if (error) return fail(fixes, "cannot follow the link: " + error.message());
    }
    std::string text;
    FileStatus status{};
    std::string reason;
    if (!readWhole(target, text, status, reason)) return fail(fixes, "cannot read it: " + reason);

    std::vector<TextChange> edits;
    std::vector<const CheckProblem*> made;
    for (const CheckProblem* problem : fixes.problems) {
      if (plan(*problem, text, edits)) made.push_back(problem);
    }
    if (made.empty()) return;
    std::sort(edits.begin(), edits.end(),
              [](const TextChange& a, const TextChange& b) { return a.offset > b.offset; });
    // From the last to the first, so that the offsets still to come stay right.
    for (const TextChange& edit : edits) text.replace(edit.offset, edit.length, edit.text);
    if (!replaceWhole(target, text, status, reason)) {
      result.notApplied += made.size();
      result.errors.push_back(fixes.file + ": not fixed: " + reason);
      return;
    }
    for (const CheckProblem* problem : made) {
      result.applied.push_back({problem->file, problem->line, problem->column, problem->replaces,
                                problem->suggestion, problem->rule});
    }
  }

 private:
  void fail(const FileFixes& fixes, const std::string& reason) {
    result.notApplied += fixes.problems.size();
    result.errors.push_back(fixes.file + ": not fixed: " + reason);
  }

  bool skip(const CheckProblem& problem, const std::string& reason) {
    ++result.notApplied;
    result.errors.push_back(placeOf(problem) + ": \"" + problem.replaces +
                            "\" not fixed: " + reason);
    return false;
  }

  // Adds to `edits` what the fix of `problem` changes in `text`; false, leaving `edits` alone, for
  // a fix that is not sure in this text, or that another fix already made.
  bool plan(const CheckProblem& problem, const std::string& text, std::vector<TextChange>& edits) {
    std::vector<TextChange> planned;
    std::string reason;
    if (!editsOf(problem, text, planned, reason)) return skip(problem, reason);
    for (const TextChange& edit : planned) {
      for (const TextChange& earlier : edits) {
        if (!overlaps(edit, earlier)) continue;
        // The same fix, listed twice, is made once.
        if (edit.offset == earlier.offset && edit.length == earlier.length &&
            edit.text == earlier.text) {
          return false;
        }
        return skip(problem, "another fix changes the same text");
      }
    }
    edits.insert(edits.end(), planned.begin(), planned.end());
    return true;
  }

  FixResult& result;
};
}  // namespace

bool hasSureFix(const CheckProblem& problem) {
  return !problem.fix.empty() && !problem.suggestion.empty() && !problem.replaces.empty() &&
         !problem.file.empty() && problem.line != 0 && problem.column != 0 &&
         problem.suggestion != problem.replaces;
}

bool editsOf(const CheckProblem& problem, const std::string& text, std::vector<TextChange>& changes,
             std::string& reason) {
  const std::string& from = problem.replaces;
  std::vector<TextChange> planned;
  for (const pmc_cfg_api::Edit& edit : problem.fix) {
    const std::size_t at = edit.range.start.offset;
    const std::size_t end = edit.range.end.offset;
    // The text must stand there whole: not the start or the end of a longer name.
    const bool there = !from.empty() && at <= end && end <= text.size() &&
                       text.compare(at, end - at, from) == 0 &&
                       !(at > 0 && isNameByte(from.front()) && isNameByte(text[at - 1])) &&
                       !(isNameByte(from.back()) && end < text.size() && isNameByte(text[end]));
    if (!there) {
      reason = "the file no longer holds it there";
      return false;
    }
    if (edit.text.find_first_of("<>&\"'") != std::string::npos) {
      reason = "\"" + edit.text + "\" would need XML escapes there";
      return false;
    }
    planned.push_back({at, end - at, edit.text});
  }
  if (planned.empty()) {
    reason = "the problem carries no edit";
    return false;
  }
  changes.insert(changes.end(), planned.begin(), planned.end());
  return true;
}

FixResult fixFiles(const CheckReport& report) {
  FixResult result;
  try {
    std::vector<FileFixes> files;
    std::map<fs::path::string_type, std::size_t> fileIndex;  // by the file's path, made absolute
    const auto collect = [&](const std::vector<CheckProblem>& problems) {
      for (const CheckProblem& problem : problems) {
        if (!hasSureFix(problem)) continue;
        std::error_code error;
        fs::path key = fs::absolute(systemPath(problem.file), error).lexically_normal();
        if (error) key = systemPath(problem.file);
        const auto [found, added] = fileIndex.emplace(key.native(), files.size());
        if (added) files.push_back({problem.file, {}});
        files[found->second].problems.push_back(&problem);
      }
    };
    collect(report.problems);
    for (const CheckedSource& source : report.sources) collect(source.problems);
    Fixer fixer(result);
    for (const FileFixes& fixes : files) fixer.fixFile(fixes);
  } catch (const std::exception& exception) {
    // Only a lack of memory gets here; the files written so far are whole, as is the rest.
    try {
      result.errors.push_back(std::string("the fixes stopped: ") + exception.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return result;
}
}  // namespace pmc_harness
