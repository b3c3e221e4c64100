#include "util/host_path.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "util/utf8_text.h"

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

std::filesystem::path pathOfNarrow(const std::string& narrow) {
#if defined(_WIN32)
  try {
    if (narrow.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
    if (size <= 0) return std::filesystem::u8path(narrow);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), wide.data(),
                        size);
    return std::filesystem::path(wide);
  } catch (const std::exception&) {
    return {};
  }
#else
  try {
    return std::filesystem::path(narrow);
  } catch (const std::exception&) {
    return {};
  }
#endif
}

std::string narrowOfPath(const std::filesystem::path& path) {
  try {
    std::string narrow;
    return narrowPath(path, narrow) ? narrow : path.u8string();
  } catch (const std::exception&) {
    return {};
  }
}

// u8string() writes UTF-8 on both runtimes of Windows; the narrow text is read explicitly in the
// ANSI code page (pathOfNarrow).
std::string utf8OfPath(const std::string& path) {
#if defined(_WIN32)
  try {
    return pathOfNarrow(path).u8string();
  } catch (const std::exception&) {
    return path;
  }
#else
  return path;
#endif
}

#if !defined(_WIN32)
namespace {
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The one entry of the folder `folder` whose name, repaired to UTF-8, is `name`; empty when none
// or several are.
std::string entrySpelt(const std::string& folder, const std::string& name) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  std::string found;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string entry = entries->path().filename().native();
    if (repairUtf8(entry) != name) continue;
    if (!found.empty()) return {};
    found = entry;
  }
  return error ? std::string() : found;
}

// The existing path whose bytes, repaired to UTF-8, are `text`, for a text that holds U+FFFD and
// names no file as it is: each name holding U+FFFD is matched against its folder's entries.
// `text` itself when that finds no single path.
std::string pathOfRepairedText(const std::string& text) {
  std::error_code error;
  if (text.find(replacement) == std::string::npos || std::filesystem::exists(text, error)) {
    return text;
  }
  std::string resolved = text.compare(0, 1, "/") == 0 ? "/" : "";
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    const std::string folder = resolved;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    if (name.find(replacement) == std::string::npos ||
        std::filesystem::exists(resolved + name, error)) {
      resolved += name;
      continue;
    }
    const std::string entry = entrySpelt(folder, name);
    if (entry.empty()) return text;
    resolved += entry;
  }
  return resolved;
}
}  // namespace
#endif

std::string pathOfUtf8(const std::string& text) {
#if defined(_WIN32)
  try {
    std::string path;
    return narrowPath(std::filesystem::u8path(text), path) ? path : text;
  } catch (const std::exception&) {
    return text;
  }
#else
  try {
    return pathOfRepairedText(text);
  } catch (const std::exception&) {
    return text;
  }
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
    const std::filesystem::path made = std::filesystem::weakly_canonical(pathOfNarrow(path), error);
    std::string narrow;
    return !error && narrowPath(made, narrow) ? narrow : path;
  } catch (const std::exception&) {
    return path;
  }
}
}  // namespace pmc_cfg_api
