#include "pmc/python_text.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "util/utf8_text.h"

namespace pmc_cfg_api {
namespace {
// The code points first to last, both included.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Code points first to last of one canonical combining class, not 0.
struct CombiningClassRange {
  char32_t first;
  char32_t last;
  int combiningClass;
};

// Code points first to last whose NFKC forms are ASCII: `form` is that of `first`; a range of
// more than one has forms of one letter each, the next code point's the next letter.
struct AsciiFormRange {
  char32_t first;
  char32_t last;
  const char* form;
};

#include "pmc/python_identifier_table.inc"

// The range of `ranges`, which are sorted and do not overlap, that holds `codePoint`; null when
// none does.
template <typename Range, std::size_t count>
const Range* findRange(const Range (&ranges)[count], char32_t codePoint) {
  const Range* after =
      std::upper_bound(std::begin(ranges), std::end(ranges), codePoint,
                       [](char32_t value, const Range& range) { return value < range.first; });
  if (after == std::begin(ranges) || codePoint > std::prev(after)->last) return nullptr;
  return std::prev(after);
}

// Calls `visit` with each code point of the UTF-8 `text` in turn, while it answers true. False
// when `visit` answered false, or when `text` is not strict UTF-8 (decodeUtf8), the code points
// before the malformed sequence visited.
template <typename Visit>
bool forEachCodePoint(std::string_view text, Visit visit) {
  while (!text.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8(text, codePoint);
    if (length == 0 || !visit(codePoint)) return false;
    text.remove_prefix(length);
  }
  return true;
}

// The NFKC form of the identifier `name` in `form` when that is ASCII: each code point of `name`
// is ASCII, or NFKC makes ASCII of it on its own, and then nothing NFKC does to the whole changes
// that. False otherwise, with `form` unspecified.
bool asciiNfkcForm(std::string_view name, std::string& form) {
  form.clear();
  return forEachCodePoint(name, [&form](char32_t codePoint) {
    if (codePoint < 0x80) {
      form += static_cast<char>(codePoint);
      return true;
    }
    const AsciiFormRange* range = findRange(nfkcAsciiForms, codePoint);
    if (range == nullptr) return false;
    if (range->first == range->last) {
      form += range->form;
    } else {
      form += static_cast<char>(range->form[0] + (codePoint - range->first));
    }
    return true;
  });
}

// The first code point of the identifier `name` at which NFKC may change it, in `change`: one of
// nfkcChangingRanges, or a combining mark after one of a higher class. False, leaving `change`
// alone, when there is none.
bool findNfkcChange(std::string_view name, char32_t& change) {
  int previousClass = 0;
  bool found = false;
  forEachCodePoint(name, [&](char32_t codePoint) {
    const CombiningClassRange* combining = findRange(combiningClassRanges, codePoint);
    const int combiningClass = combining == nullptr ? 0 : combining->combiningClass;
    found = findRange(nfkcChangingRanges, codePoint) != nullptr ||
            (combiningClass != 0 && combiningClass < previousClass);
    if (found) change = codePoint;
    previousClass = combiningClass;
    return !found;
  });
  return found;
}

bool isStandardModule(std::string_view name) {
  return std::binary_search(
      std::begin(standardModules), std::end(standardModules), name,
      [](std::string_view left, std::string_view right) { return left < right; });
}
}  // namespace

bool isPythonIdentifier(std::string_view name) {
  if (name.empty()) return false;
  for (const char* keyword : pythonKeywords) {
    if (name == keyword) return false;
  }
  bool first = true;
  return forEachCodePoint(name, [&first](char32_t codePoint) {
    const bool allowed = first ? findRange(identifierStartRanges, codePoint) != nullptr
                               : findRange(identifierContinueRanges, codePoint) != nullptr;
    first = false;
    return allowed;
  });
}

std::string pythonReadingProblem(std::string_view name) {
  char32_t change = 0;
  if (!findNfkcChange(name, change)) return {};
  const std::string reading = "Python reads identifiers in their NFKC form, and NFKC ";
  std::string form;
  if (asciiNfkcForm(name, form)) {
    return reading + "reads \"" + std::string(name) + "\" as \"" + form + "\"";
  }
  char codePoint[16];
  std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(change));
  return reading + "may change \"" + std::string(name) + "\" at " + codePoint;
}

std::string pythonImportProblem(std::string_view module) {
  std::string problem = pythonReadingProblem(module);
  std::string form;
  if (!asciiNfkcForm(module, form) || !isStandardModule(form)) return problem;
  if (!problem.empty()) problem += "; ";
  return problem + "\"" + form +
         "\" is a standard Python module, which the script's folder cannot override: Python "
         "finds it before the folders at the end of sys.path";
}

std::string pythonStringLiteral(std::string_view text) {
  std::string literal = "\"";
  while (!text.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8(text, codePoint);
    const auto byte = static_cast<unsigned char>(text.front());
    char escape[8];
    if (length == 0) {
      // Python decodes an undecodable byte of a file name so, one surrogate a byte, and encodes
      // it back to that byte when it opens the file.
      std::snprintf(escape, sizeof escape, "\\udc%02x", byte);
      literal += escape;
      text.remove_prefix(1);
      continue;
    }
    if (length > 1) {
      literal.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    switch (byte) {
      case '\\':
        literal += "\\\\";
        break;
      case '"':
        literal += "\\\"";
        break;
      case '\n':
        literal += "\\n";
        break;
      case '\r':
        literal += "\\r";
        break;
      case '\t':
        literal += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          std::snprintf(escape, sizeof escape, "\\x%02x", byte);
          literal += escape;
        } else {
          literal += static_cast<char>(byte);
        }
    }
    text.remove_prefix(1);
  }
  return literal + "\"";
}

#if defined(_WIN32)
bool pythonPathText(const std::string& path, std::string& text) {
  if (path.empty()) {
    text.clear();
    return true;
  }
  if (path.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int narrowLength = static_cast<int>(path.size());
  // Without MB_ERR_INVALID_CHARS a byte that is no character of the code page would silently
  // become a default character, and the script would name another directory.
  const int wideLength =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), narrowLength, nullptr, 0);
  if (wideLength <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), narrowLength, wide.data(),
                          wideLength) != wideLength) {
    return false;
  }
  const int utf8Length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (utf8Length <= 0) return false;
  std::string utf8(static_cast<std::size_t>(utf8Length), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), utf8Length, nullptr,
                          nullptr) != utf8Length) {
    return false;
  }
  text = std::move(utf8);
  return true;
}
#else
bool pythonPathText(const std::string& path, std::string& text) {
  text = path;
  return true;
}
#endif
}  // namespace pmc_cfg_api
