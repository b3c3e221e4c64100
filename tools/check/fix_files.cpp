#include "tools/check/fix_files.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <random>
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
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#endif

#include "tools/check/check_rules.h"
#include "tools/check/xml_names.h"
#include "util/host_path.h"

namespace pmc_harness {
namespace {
namespace fs = std::filesystem;

// The path of `path` as the narrow calls of the system take it (on Windows in the ANSI code
// page): as the check opened the file.
fs::path systemPath(const std::string& path) { return pmc_cfg_api::pathOfNarrow(path); }
// `path` as the check's report names files; where the narrow text cannot hold it, in UTF-8.
std::string shownPath(const fs::path& path) { return pmc_cfg_api::narrowOfPath(path); }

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
bool keepNewFileMode(int) { return true; }
int closeFile(int descriptor) { return _close(descriptor); }
bool isReadOnly(const fs::path&, const FileStatus& status) {
  return (status.st_mode & _S_IWRITE) == 0;
}
// Windows keeps no extended attributes that a rename would lose.
bool keepAttributes(const fs::path&, int, std::string&) { return true; }
bool sameFile(const FileStatus& a, const FileStatus& b) {
  return a.st_size == b.st_size && a.st_mtime == b.st_mtime;
}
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
// A new file gets the mode that creating it would give it, not the temporary file's.
bool keepNewFileMode(int descriptor) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(descriptor, 0666 & ~mask) == 0;
}
int closeFile(int descriptor) { return ::close(descriptor); }
// A file that no one may write, or that this user may not: a rename needs only its folder to be
// writable, but a fix must not change what its owner made read-only (also as root).
bool isReadOnly(const fs::path& path, const FileStatus& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}
bool sameFile(const FileStatus& a, const FileStatus& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}
#if defined(__linux__)
// Copies every extended attribute of the file at `from` to the open file `to`: the user's
// (user.*), the POSIX ACLs (system.posix_acl_access, set after the mode, whose group bits the
// ACL's mask then gives back) and the security labels.
bool keepAttributes(const fs::path& from, int to, std::string& reason) {
  std::string names;
  for (;;) {
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return true;
      reason = "cannot list its extended attributes: " + std::generic_category().message(errno);
      return false;
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) {
      reason = "cannot list its extended attributes: " + std::generic_category().message(errno);
      return false;
    }
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    std::string value;
    ssize_t got = -1;
    for (int tries = 0; tries < 8; ++tries) {
      const ssize_t size = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;
    }
    if (got < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      reason = "cannot read its extended attribute " + name + ": " +
               std::generic_category().message(errno);
      return false;
    }
    value.resize(static_cast<std::size_t>(got));
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      reason = "cannot give the new file its extended attribute " + name + ": " +
               std::generic_category().message(errno);
      return false;
    }
  }
  return true;
}
#else
bool keepAttributes(const fs::path&, int, std::string&) { return true; }
#endif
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

// Creates a new file of a unique name beside `target` ("TARGET.fix-XXXXXX.tmp"), so that a file
// that an interrupted fix left does not stand in the way of the next.
int createTemporary(const fs::path& target, fs::path& temporary) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device());
  for (int tries = 0; tries < 100; ++tries) {
    std::string suffix = ".fix-";
    for (int i = 0; i < 8; ++i) suffix += digits[random() % (sizeof digits - 1)];
    temporary = target;
    temporary += suffix + ".tmp";
    const int descriptor = createNew(temporary);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  errno = EEXIST;
  return -1;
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

// Whether the file at `target` is still the one that was read: the same file, of the same size
// and times, holding the same bytes.
bool stillAsRead(const fs::path& target, const std::string& read, const FileStatus& old,
                 std::string& reason) {
  std::string now;
  FileStatus status{};
  if (!readWhole(target, now, status, reason)) {
    reason = "cannot read it again: " + reason;
    return false;
  }
  if (!sameFile(status, old) || now != read) {
    reason = "it changed since the check read it";
    return false;
  }
  return true;
}

// Writes `text` as the whole new content of `target` through a temporary file beside it:
// written, given the old file's owner, mode and extended attributes, flushed to the disk and
// closed, then renamed over `target` once `target` is seen to be the file that was read (`read`,
// `old`), so that the old content stays until the new one is whole. On failure `target` is as
// it was and the temporary file is gone.
bool replaceWhole(const fs::path& target, const std::string& read, const std::string& text,
                  const FileStatus& old, const FixOptions& options, std::string& reason) {
  fs::path temporary;
  const int descriptor = createTemporary(target, temporary);
  if (descriptor < 0) {
    reason = "cannot create a temporary file beside it: " + systemText(errno);
    return false;
  }
  const std::string temporaryName = shownPath(temporary);
  bool ok = writeAll(descriptor, text) && keepOwnerAndMode(descriptor, old);
  if (!ok) reason = "cannot write " + temporaryName + ": " + systemText(errno);
  if (ok && !keepAttributes(target, descriptor, reason)) ok = false;
  if (ok && flushToDisk(descriptor) != 0) {
    ok = false;
    reason = "cannot write " + temporaryName + ": " + systemText(errno);
  }
  // A write that the system had only buffered may still fail at the close.
  if (closeFile(descriptor) != 0 && ok) {
    ok = false;
    reason = "cannot write " + temporaryName + ": " + systemText(errno);
  }
  if (ok && options.beforeReplace) options.beforeReplace(shownPath(target));
  if (ok && !stillAsRead(target, read, old, reason)) ok = false;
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

// The fixes of one file, in the order of the report.
struct FileFixes {
  std::string file;  // as the first of its problems names it
  fs::path target;   // its canonical path: the file itself, whatever link or folder led to it
  std::vector<const CheckProblem*> problems;
};

// The encoding the host's parser reads `text` in, when it is not UTF-8: then the places of the
// check are counted in the parser's UTF-8 copy and no fix is offered.
const char* foreignEncoding(const std::string& text) {
  pugi::xml_document document;
  switch (document.load_buffer(text.data(), text.size(), pugi::parse_minimal).encoding) {
    case pugi::encoding_utf16_le:
      return "UTF-16LE";
    case pugi::encoding_utf16_be:
      return "UTF-16BE";
    case pugi::encoding_utf32_le:
      return "UTF-32LE";
    case pugi::encoding_utf32_be:
      return "UTF-32BE";
    case pugi::encoding_latin1:
      return "ISO-8859-1";
    default:
      return nullptr;
  }
}

bool isUnder(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // the empty last part of a folder that ends in a separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

class Fixer {
 public:
  Fixer(const FixOptions& options, FixResult& result) : options(options), result(result) {
    std::error_code error;
    for (const std::string& root : options.roots) {
      if (root.empty()) continue;
      const fs::path folder = fs::weakly_canonical(systemPath(root), error);
      if (error || std::find(roots.begin(), roots.end(), folder) != roots.end()) continue;
      roots.push_back(folder);
      rootNames += (rootNames.empty() ? "" : ", ") + root;
    }
  }

  void fixFile(const FileFixes& fixes) {
    const fs::path& target = fixes.target;
    if (!options.outside && !roots.empty() &&
        std::none_of(roots.begin(), roots.end(),
                     [&](const fs::path& root) { return isUnder(target, root); })) {
      return fail(fixes, "the file lies outside the configuration tree (below " + rootNames +
                             "); --fix-outside fixes it too");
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
    std::string fixed = text;
    // From the last to the first, so that the offsets still to come stay right.
    for (const TextChange& edit : edits) fixed.replace(edit.offset, edit.length, edit.text);
    if (!options.write) {
      result.diff += unifiedDiff(fixes.file, text, fixed);
    } else {
      const auto left = [&](const std::string& why) {
        result.notApplied += made.size();
        addFailure(fixes.file, "not fixed: " + why);
      };
      if (isReadOnly(target, status)) return left("the file is read-only");
#if !defined(_WIN32)
      if (status.st_nlink > 1) {
        return left("the file has " + std::to_string(status.st_nlink) +
                    " hard links, which a new file would split; fix it by hand");
      }
#endif
      if (!replaceWhole(target, text, fixed, status, options, reason)) return left(reason);
    }
    for (const CheckProblem* problem : made) {
      result.applied.push_back({problem->file, problem->line, problem->column, problem->replaces,
                                problem->suggestion, problem->rule, problem->unsafeFix});
    }
  }

  // Says why the problems of the file at `file` with a suggestion offer no fix, when the file is
  // in an encoding that a fix does not write back.
  void noteEncoding(const std::string& file) {
    std::string text;
    FileStatus status{};
    std::string reason;
    if (!readWhole(systemPath(file), text, status, reason)) return;
    if (const char* encoding = foreignEncoding(text)) {
      result.notes.push_back(file + ": no fix is offered: the file is in " + encoding +
                             ", which a fix does not write back byte for byte");
    }
  }

 private:
  void addFailure(const std::string& file, const std::string& text, std::size_t line = 0,
                  std::size_t column = 0) {
    CheckProblem failure;
    failure.level = pmc_cfg_api::RuleLevel::error;
    failure.file = file;
    failure.line = line;
    failure.column = line != 0 ? column : 0;
    failure.text = text;
    failure.rule = fixFailedRule;
    result.failures.push_back(failure);
    result.errors.push_back(line != 0 ? file + ":" + std::to_string(line) + ":" +
                                            std::to_string(column) + ": " + text
                                      : file + ": " + text);
  }

  void fail(const FileFixes& fixes, const std::string& reason) {
    result.notApplied += fixes.problems.size();
    addFailure(fixes.file, "not fixed: " + reason);
  }

  bool skip(const CheckProblem& problem, const std::string& reason) {
    ++result.notApplied;
    addFailure(problem.file, "\"" + problem.replaces + "\" not fixed: " + reason, problem.line,
               problem.column);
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
        // The same fix, listed twice (or under two names of the file), is made once.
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

  const FixOptions& options;
  FixResult& result;
  std::vector<fs::path> roots;  // canonical
  std::string rootNames;
};

std::vector<std::string_view> linesOf(const std::string& text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.emplace_back(text.data() + start, next - start);
    start = next;
  }
  return lines;
}

std::string hunkRange(std::size_t start, std::size_t count) {
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

void addLine(std::string& diff, char mark, std::string_view line) {
  diff += mark;
  diff += line;
  if (line.empty() || line.back() != '\n') diff += "\n\\ No newline at end of file\n";
}
}  // namespace

std::string unifiedDiff(const std::string& name, const std::string& before,
                        const std::string& after) {
  if (before == after) return "";
  const std::vector<std::string_view> old = linesOf(before);
  const std::vector<std::string_view> now = linesOf(after);
  // A relative name under git's a/ and b/, an absolute one as it is, as diff -u names it.
  const bool absolute = systemPath(name).is_absolute() || (!name.empty() && name.front() == '/');
  std::string diff = absolute ? "--- " + name + "\n+++ " + name + "\n"
                              : "--- a/" + name + "\n+++ b/" + name + "\n";
  if (old.size() != now.size()) {
    diff += "@@ -" + hunkRange(0, old.size()) + " +" + hunkRange(0, now.size()) + " @@\n";
    for (const std::string_view line : old) addLine(diff, '-', line);
    for (const std::string_view line : now) addLine(diff, '+', line);
    return diff;
  }
  // The fixes change names within lines: the lines pair up, and a hunk is a run of changed lines
  // with three lines of context, runs closer than that joined.
  const std::size_t context = 3;
  std::size_t at = 0;
  while (at < old.size()) {
    if (old[at] == now[at]) {
      ++at;
      continue;
    }
    const std::size_t first = at >= context ? at - context : 0;
    std::size_t last = at;  // the last changed line of the hunk
    for (std::size_t i = at + 1; i < old.size() && i <= last + 2 * context; ++i) {
      if (old[i] != now[i]) last = i;
    }
    const std::size_t end = std::min(old.size(), last + context + 1);
    diff += "@@ -" + hunkRange(first, end - first) + " +" + hunkRange(first, end - first) + " @@\n";
    for (std::size_t i = first; i < end; ++i) {
      if (old[i] == now[i]) {
        addLine(diff, ' ', old[i]);
      } else {
        addLine(diff, '-', old[i]);
        addLine(diff, '+', now[i]);
      }
    }
    at = end;
  }
  return diff;
}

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

bool writeWholeFile(const std::string& path, const std::string& text, std::string& reason) {
  try {
    const fs::path target = systemPath(path);
    std::error_code error;
    if (fs::exists(target, error)) {
      std::string read;
      FileStatus status{};
      if (!readWhole(target, read, status, reason)) return false;
      if (read == text) return true;  // the same bytes, and the file's time, stay
      if (isReadOnly(target, status)) {
        reason = "it is read-only";
        return false;
      }
      return replaceWhole(target, read, text, status, FixOptions{}, reason);
    }
    fs::path temporary;
    const int descriptor = createTemporary(target, temporary);
    if (descriptor < 0) {
      reason = "cannot create a temporary file beside it: " + systemText(errno);
      return false;
    }
    bool ok =
        writeAll(descriptor, text) && keepNewFileMode(descriptor) && flushToDisk(descriptor) == 0;
    if (!ok) reason = "cannot write " + shownPath(temporary) + ": " + systemText(errno);
    if (closeFile(descriptor) != 0 && ok) {
      ok = false;
      reason = "cannot write " + shownPath(temporary) + ": " + systemText(errno);
    }
    if (ok && !replaceFile(temporary, target, reason)) ok = false;
    if (!ok) fs::remove(temporary, error);
    return ok;
  } catch (const std::exception& failure) {
    reason = failure.what();
    return false;
  }
}

FixResult fixFiles(const CheckReport& report, const FixOptions& options) {
  FixResult result;
  try {
    std::vector<FileFixes> files;
    std::map<fs::path::string_type, std::size_t> fileIndex;  // by the file's canonical path
    std::vector<std::string> withoutEdits;  // files whose suggestions offer no edit
    Fixer fixer(options, result);
    const auto collect = [&](const std::vector<CheckProblem>& problems) {
      for (const CheckProblem& problem : problems) {
        if (!isCounted(problem)) continue;  // a suppressed finding is meant as it stands
        if (problem.fix.empty() && !problem.suggestion.empty() && !problem.replaces.empty() &&
            !problem.file.empty() && problem.line != 0 &&
            std::find(withoutEdits.begin(), withoutEdits.end(), problem.file) ==
                withoutEdits.end()) {
          withoutEdits.push_back(problem.file);
        }
        if (!hasSureFix(problem)) continue;
        if (problem.unsafeFix && !options.unsafe) {
          result.suggested.push_back({problem.file, problem.line, problem.column, problem.replaces,
                                      problem.suggestion, problem.rule, true});
          continue;
        }
        std::error_code error;
        fs::path key = fs::canonical(systemPath(problem.file), error);
        if (error) key = fs::absolute(systemPath(problem.file), error).lexically_normal();
        if (error) key = systemPath(problem.file);
        const auto [found, added] = fileIndex.emplace(key.native(), files.size());
        if (added) files.push_back({problem.file, key, {}});
        files[found->second].problems.push_back(&problem);
      }
    };
    collect(report.problems);
    for (const CheckedSource& source : report.sources) collect(source.problems);
    for (const std::string& file : withoutEdits) fixer.noteEncoding(file);
    for (const FileFixes& fixes : files) fixer.fixFile(fixes);
  } catch (const std::exception& exception) {
    // Only a lack of memory gets here; the files written so far are whole, as is the rest.
    try {
      CheckProblem failure;
      failure.level = pmc_cfg_api::RuleLevel::error;
      failure.text = std::string("the fixes stopped: ") + exception.what();
      failure.rule = fixFailedRule;
      result.errors.push_back(failure.text);
      result.failures.push_back(std::move(failure));
    } catch (...) {
    }
  } catch (...) {
  }
  return result;
}

FixResult fixUntilStable(const std::function<CheckReport()>& check, const FixOptions& options,
                         std::size_t rounds) {
  FixResult result = fixFiles(check(), options);
  if (!options.write) return result;
  for (std::size_t round = 1; !result.applied.empty(); ++round) {
    if (round == rounds) {
      result.notes.push_back("fixes may be left after " + std::to_string(rounds) +
                             " rounds of fixes: run the fix again");
      break;
    }
    FixResult next = fixFiles(check(), options);
    const bool done = next.applied.empty();
    next.applied.insert(next.applied.begin(), result.applied.begin(), result.applied.end());
    result = std::move(next);
    if (done) break;
  }
  return result;
}

void addFixFailures(CheckReport& report, const FixResult& fixes) {
  report.problems.insert(report.problems.end(), fixes.failures.begin(), fixes.failures.end());
}
}  // namespace pmc_harness
