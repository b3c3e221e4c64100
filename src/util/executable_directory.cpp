/*
 * Finds the running program's directory by asking the system for the executable's path and cutting
 * off the file name.
 */
#include "util/executable_directory.h"

#if defined(_WIN32)
#include <stdlib.h>
#include <windows.h>
#else
#include <unistd.h>

#include <vector>
#endif

namespace pmc_cfg_api {
#if defined(_WIN32)
std::string getExecutableDirectory() {
  char image[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, image, MAX_PATH);
  // A path that does not fit is cut and reported with length MAX_PATH, so that length counts as
  // failure too.
  if (length == 0 || length >= MAX_PATH) return {};
  char drive[_MAX_DRIVE] = {};
  char directory[_MAX_DIR] = {};
  if (_splitpath_s(image, drive, sizeof drive, directory, sizeof directory, nullptr, 0, nullptr,
                   0) != 0) {
    return {};
  }
  return std::string(drive) + directory;
}
#else
std::string getExecutableDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminating zero, and a length equal to the buffer's size may mean a cut
  // path.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  const std::string image(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t separator = image.find_last_of('/');
  // The slash is kept: "/opt/bin/host" gives "/opt/bin/".
  return separator == std::string::npos ? std::string() : image.substr(0, separator + 1);
}
#endif
}  // namespace pmc_cfg_api
