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

#if defined(_WIN32)
namespace {
// `text` from code page `from` into code page `to`; false where it does not convert whole.
bool convert(const std::string& text, UINT from, UINT to, std::string& converted) {
  if (text.empty()) {
    converted.clear();
    return true;
  }
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  const std::filesystem::path path(wide);
  if (to == CP_ACP) return narrowPath(path, converted);
  const int bytes = WideCharToMultiByte(to, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  converted.assign(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(to, 0, wide.data(), length, converted.data(), bytes, nullptr, nullptr);
  return true;
}
}  // namespace
#endif

std::string utf8OfPath(const std::string& path) {
#if defined(_WIN32)
  std::string text;
  return convert(path, CP_ACP, CP_UTF8, text) ? text : path;
#else
  return path;
#endif
}

std::string pathOfUtf8(const std::string& text) {
#if defined(_WIN32)
  std::string path;
  return convert(text, CP_UTF8, CP_ACP, path) ? path : text;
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
