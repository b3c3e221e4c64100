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
// ask about: a name that NFKC changes passes here, and pythonReadingProblem says why it fails.
bool isPythonIdentifier(std::string_view name);

// Why Python could read the identifier `name` (one that isPythonIdentifier accepts) as another
// name, as the end of an error text; empty when it reads `name` as it is written.
//
// Python reads every identifier in its NFKC form: "os" in full-width letters (U+FF4F U+FF53) is
// the name "os", whose import looks for os.py, and a full-width pmc.enable() calls pmc.enable.
// Refused is a name that holds a code point that NFKC changes on its own (a compatibility form:
// the full-width letters, the ligature U+FB01, U+00AA), one that NFKC may compose with the code
// point before it ("e" and U+0301 become U+00E9: NFKC_Quick_Check=Maybe), or a combining mark
// after one of a higher canonical combining class, which NFKC moves before it. Any other name
// passes Unicode's NFKC quick check, so NFKC leaves it as it is; the tables are those of the
// generating Python's Unicode version, and a code point that a later one adds is no identifier
// here. A name that NFKC leaves alone can be refused too ("x" and U+0301, which compose into
// nothing). The answer gives the name's NFKC form where that is ASCII, and otherwise the code
// point at which NFKC may change it. What matters most is caught whatever else a name holds: it
// can only turn into an ASCII name, such as a standard module's, through a code point that NFKC
// changes on its own. Every other non-ASCII code point leaves a non-ASCII one in NFKC's result:
// its compatibility decomposition holds one (were it all ASCII, NFKC would change the code point
// on its own), and composition makes nothing ASCII.
std::string pythonReadingProblem(std::string_view name);

// Why "import <module>", in the script that appends the script's folder to sys.path, would not
// import the file <module>.py of that folder, as the end of an error text; empty when it would.
// `module` is one that isPythonIdentifier accepts. Besides pythonReadingProblem's reasons: the
// module, as NFKC reads it, is one that Python finds before any folder at the end of sys.path, as
// python_identifier_table.inc lists them (all ASCII): the standard library's modules, the
// built-in and the frozen ones, "__main__" (always in sys.modules) and "test" (CPython's test
// package). Names compare exactly, letter case included, as Python's import does. What the
// host's Python installation adds is not known here (packages in site-packages, folders that
// PYTHONPATH or .pth files put on sys.path): those can still come first.
std::string pythonImportProblem(std::string_view module);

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
