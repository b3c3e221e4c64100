#ifndef PMC_CFG_API_SRC_PMC_PYTHON_TEXT_H_
#define PMC_CFG_API_SRC_PMC_PYTHON_TEXT_H_

#include <string>
#include <string_view>

// The text that the PMC source writes into its generated Python 3 scripts: names that must stay
// names, and paths that must name the very file they came from.
namespace pmc_cfg_api {
// Whether `name`, read as UTF-8, is one Python 3 identifier that is not a keyword, so that
// "import <name> as pmc" and "pmc.<name>()" can mean nothing else: Python's str.isidentifier()
// holds for it (a letter or '_' first, then letters, digits, marks and connectors, by the
// Unicode tables of python_identifier_table.inc) and keyword.kwlist lacks it, so that soft
// keywords such as "match", "case" and "_" pass. False for empty text and for text that is not
// strict UTF-8: a stray or missing continuation byte, an overlong form, a surrogate, anything
// above U+10FFFF. Python reads a non-ASCII identifier in its NFKC form, which this does not
// compute: a name that NFKC changes passes, and Python then looks for the changed name.
bool isPythonIdentifier(std::string_view name);

// `text` as a Python 3 string literal in double quotes. Backslash and quote are escaped and
// control characters written as escapes; valid UTF-8 stays as it is; every byte 0xXX that is not
// part of valid UTF-8 becomes \udcXX, the lone surrogate by which Python's decoding of file
// names (UTF-8 with surrogateescape) keeps such a byte, so that a POSIX path of any bytes reads
// back as that very path when Python opens it.
std::string pythonStringLiteral(std::string_view text);

// The text by which Python 3 names the file at the narrow path `path`, as pythonStringLiteral
// and isPythonIdentifier take it. On Windows, narrow paths are in the ANSI code page and Python
// names files in Unicode: `text` becomes `path` decoded from that code page and encoded as UTF-8,
// and the answer is false, leaving `text` alone, when `path` is not text of that code page. On
// POSIX a file name is bytes, which Python decodes as UTF-8 with surrogate escapes: `text`
// becomes `path` itself.
bool pythonPathText(const std::string& path, std::string& text);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_PMC_PYTHON_TEXT_H_
