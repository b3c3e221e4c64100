#ifndef PMC_CFG_API_SRC_UTIL_HOST_PATH_H_
#define PMC_CFG_API_SRC_UTIL_HOST_PATH_H_

#include <filesystem>
#include <string>

// The separators of the host's paths, which it writes with '\' and reads with '\' taken for a
// separator on every platform.
namespace pmc_cfg_api {
// `path` as the host writes its paths: every '/' turned into '\', every other byte as it was.
std::string toHostSeparators(std::string path);

// `path` as the system opens the file the host would: on POSIX every '\' turned into '/', on
// Windows, which takes both, unchanged.
std::string toNativeSeparators(std::string path);

// The narrow text of `path` that opens its file: on Windows in the ANSI code page, which the
// plug-in's and the host's narrow paths use; false where a character of it has no place there.
// On POSIX its bytes.
bool narrowPath(const std::filesystem::path& path, std::string& narrow);

// A narrow path as a path of the system, and back. On Windows the narrow text is in the ANSI code
// page (UTF-8 where the program asks for it in its manifest), converted explicitly: the runtime's
// own conversion of a narrow path need not use that code page. narrowOfPath writes UTF-8 where
// the code page cannot hold a character. On POSIX both keep the bytes as they are. Throw nothing.
std::filesystem::path pathOfNarrow(const std::string& narrow);
std::string narrowOfPath(const std::filesystem::path& path);

// A narrow path as UTF-8 text, for JSON and URIs, and such a text as a narrow path again. On
// POSIX both are the bytes as they are, but that a text holding U+FFFD which names no file is
// taken for the repaired spelling (repairUtf8) of a name whose bytes are not UTF-8: the one
// existing path that is spelt so, when there is one, is answered. On Windows narrow paths are in
// the ANSI code page, and a text that does not convert is answered as it is.
std::string utf8OfPath(const std::string& path);
std::string pathOfUtf8(const std::string& text);

// `path` made canonical as far as it exists (std::filesystem::weakly_canonical); as given when
// even that fails, or when the result cannot be written back as narrow text (on Windows). Throws
// nothing.
std::string canonicalPath(const std::string& path);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_UTIL_HOST_PATH_H_
