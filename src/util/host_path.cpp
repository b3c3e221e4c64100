#include "util/host_path.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pmc_cfg_api {
std::string toHostSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string toNativeSeparators(std::string path) {
#if !defined(_WIN32)
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}

// Both runtimes of Windows read a narrow path in the ANSI code page and write u8string() in
// UTF-8; only path::string() differs between them (see narrowPath).
std::string utf8OfPath(const std::string& path) {
#if defined(_WIN32)
  try {
    return std::filesystem::path(path).u8string();
  } catch (const std::exception&) {
    return path;
  }
#else
  return path;
#endif
}

std::string pathOfUtf8(const std::string& text) {
#if defined(_WIN32)
  try {
    std::string path;
    return narrowPath(std::filesystem::u8path(text), path) ? path : text;
  } catch (const std::exception&) {
    return text;
  }
#else
  return text;
#endif
}

bool narrowPath(const std::filesystem::path& path, std::string& narrow) {
#if defined(_WIN32)
  // Not path::string(), which some runtimes write in UTF-8 although they read narrow paths in
  // the ANSI code page, as the system does.
  const std::wstring& wide = path.native();
  if (wide.empty()) {
    narrow.clear();
    return true;
  }
  BOOL lost = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                       static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  if (size <= 0 || lost) return false;
  std::string made(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      made.data(), size, nullptr, &lost);
  if (lost) return false;
  narrow = std::move(made);
  return true;
#else
  narrow = path.native();
  return true;
#endif
}

std::string canonicalPath(const std::string& path) {
  try {
    std::error_code error;
    const std::filesystem::path made = std::filesystem::weakly_canonical(path, error);
    std::string narrow;
    return !error && narrowPath(made, narrow) ? narrow : path;
  } catch (const std::exception&) {
    return path;
  }
}
}  // namespace pmc_cfg_api
