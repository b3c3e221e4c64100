#!/usr/bin/env python3
"""Writes src/pmc/python_identifier_table.inc: what the Python 3 that runs this script makes of
the names that the PMC source writes into its generated scripts, as tables for the C++ checks.

- The keywords, and the code points its str.isidentifier() accepts: a code point may start an
  identifier when chr(c).isidentifier(), and continue one when ("a" + chr(c)).isidentifier();
  Python asks nothing else of an identifier.
- What its NFKC reading of identifiers may change: the identifier code points that NFKC changes
  on their own or may compose with the code point before them, the canonical combining classes
  of the others (NFKC puts combining marks in the order of their classes), and the ASCII text
  that NFKC makes of a code point where it makes one.
- The modules that "import <name>" finds before any folder appended to sys.path: the standard
  library's as sys.stdlib_module_names lists them, the built-in and frozen modules, "__main__"
  (always in sys.modules) and "test" (CPython's test package, which the list leaves out though
  an installation carries it in its library folder).

The tables follow the running interpreter, whose Python and Unicode versions the file's header
records. Usage: scripts/gen_python_identifiers.py [--check] [OUTPUT]
With --check nothing is written. The exit status is 0 when OUTPUT is what would be written and 1
when it is not. A table written by another Python or Unicode version cannot be compared: then
only its layout is (the lines outside the tables' rows), and the status is 1 when the layout
differs and 3 when it matches.
"""

import keyword
import pathlib
import re
import sys
import unicodedata

try:
    import _imp
except ImportError:  # not CPython: no frozen modules to name
    _imp = None

LAST_CODE_POINT = 0x10FFFF
RANGES_PER_LINE = 4
KEYWORDS_PER_LINE = 8
LINE_LIMIT = 100
HANGUL_SYLLABLES = range(0xAC00, 0xD7A4)
# Found first though sys.stdlib_module_names leaves them out: the module that runs, and the
# regression-test package installed beside the library.
ALWAYS_FOUND = ("__main__", "test")
OTHER_VERSION = 3


def may_continue(code_point):
    return ("a" + chr(code_point)).isidentifier()


def runs(value_of):
    """The code points for which value_of(c) is not None, as [first, last, value] runs in order;
    a run goes on while the value stays the same."""
    found = []
    for code_point in range(LAST_CODE_POINT + 1):
        value = value_of(code_point)
        if value is None:
            continue
        if found and found[-1][1] == code_point - 1 and found[-1][2] == value:
            found[-1][1] = code_point
        else:
            found.append([code_point, code_point, value])
    return found


def ranges(accepts):
    """The code points that `accepts` takes, as [first, last, True] runs in order."""
    return runs(lambda code_point: True if accepts(code_point) else None)


def rows_table(declaration, rows, per_line):
    lines = [declaration + " = {"]
    for start in range(0, len(rows), per_line):
        lines.append("    " + " ".join(rows[start:start + per_line]))
    lines.append("};")
    return lines


def filled_table(declaration, rows):
    """Like rows_table, with as many rows a line as LINE_LIMIT columns hold."""
    lines = [declaration + " = {"]
    for row in rows:
        if len(lines) > 1 and len(lines[-1]) + 1 + len(row) <= LINE_LIMIT:
            lines[-1] += " " + row
        else:
            lines.append("    " + row)
    lines.append("};")
    return lines


def range_rows(found, value_text=None):
    def row(first, last, value):
        tail = "" if value_text is None else ", " + value_text(value)
        return f"{{0x{first:04X}, 0x{last:04X}{tail}}},"

    return [row(*run) for run in found]


def composing_seconds():
    """The code points that NFC may compose with the one before them: the second of the two code
    points that a character canonically decomposes into and that NFC composes back into it (not
    a composition exclusion), and the vowels and trailing consonants of Hangul syllables, whose
    decomposition unicodedata.decomposition does not give."""
    seconds = set()
    for code_point in range(LAST_CODE_POINT + 1):
        character = chr(code_point)
        if unicodedata.normalize("NFC", character) != character:
            continue
        fields = unicodedata.decomposition(character).split()
        if len(fields) == 2 and not fields[0].startswith("<"):
            seconds.add(int(fields[1], 16))
        elif code_point in HANGUL_SYLLABLES:
            seconds.add(ord(unicodedata.normalize("NFD", character)[-1]))
    return seconds


def ascii_form_key(code_point):
    """What joins code points into one run of nfkcAsciiForms: the offset of a one-letter form
    from its code point, so that the forms of a run are consecutive letters; a longer form
    stands alone."""
    if code_point < 0x80 or not may_continue(code_point):
        return None
    form = unicodedata.normalize("NFKC", chr(code_point))
    if not form.isascii():
        return None
    return ord(form) - code_point if len(form) == 1 else (code_point, form)


def nfkc_tables():
    continues = {c for c in range(LAST_CODE_POINT + 1) if may_continue(c)}
    seconds = composing_seconds()

    def changing(c):
        return c in continues and (c in seconds or unicodedata.normalize("NFKC", chr(c)) != chr(c))

    def combining_class(c):
        value = unicodedata.combining(chr(c))
        return value if value and c in continues and not changing(c) else None

    forms = [[first, last, unicodedata.normalize("NFKC", chr(first))]
             for first, last, _ in runs(ascii_form_key)]
    lines = rows_table("constexpr CodePointRange nfkcChangingRanges[]",
                       range_rows(ranges(changing)), RANGES_PER_LINE)
    lines.append("")
    lines += rows_table("constexpr CombiningClassRange combiningClassRanges[]",
                        range_rows(runs(combining_class), str), 3)
    lines.append("")
    lines += rows_table("constexpr AsciiFormRange nfkcAsciiForms[]",
                        range_rows(forms, lambda form: f'"{form}"'), 3)
    return lines


def standard_modules():
    names = set(sys.stdlib_module_names) | set(sys.builtin_module_names) | set(ALWAYS_FOUND)
    if _imp is not None and hasattr(_imp, "_frozen_module_names"):
        names |= {name.split(".")[0] for name in _imp._frozen_module_names()}
    return sorted(name for name in names if name.isidentifier())


HEADER_NOTES = """\
Do not edit: run the script again to bring the tables to another Python's rules.

Included by python_text.cpp, which declares CodePointRange {first, last}, CombiningClassRange
{first, last, combiningClass} and AsciiFormRange {first, last, form}. The keywords are
keyword.kwlist (soft keywords such as match and case are identifiers); the ranges are the code
points c, in order, for which chr(c).isidentifier() (may start a name) and
("a" + chr(c)).isidentifier() (may continue one). Of the latter, nfkcChangingRanges holds those
that unicodedata.normalize('NFKC', chr(c)) changes, and those that NFC may compose with the code
point before them (the second of a canonical two-code-point decomposition that is no
composition exclusion, and the Hangul vowels and trailing consonants); combiningClassRanges
gives unicodedata.combining(chr(c)) of the others where it is not 0; nfkcAsciiForms gives the
NFKC form of c where that is ASCII: `form` for `first`, and for each later code point of a run
one letter further. standardModules are sys.stdlib_module_names, sys.builtin_module_names, the
frozen modules, "__main__" and "test", sorted, for a binary search.
"""


def header():
    version = sys.version_info
    lines = ["// Generated by scripts/gen_python_identifiers.py with Python "
             f"{version.major}.{version.minor} (Unicode {unicodedata.unidata_version})."]
    lines += [f"// {note}" if note else "//" for note in HEADER_NOTES.splitlines()]
    return lines + [""]


def generate():
    starts = ranges(lambda c: chr(c).isidentifier())
    continues = ranges(may_continue)
    words = [f'"{word}",' for word in keyword.kwlist]
    lines = header()
    lines += rows_table("constexpr const char* pythonKeywords[]", words, KEYWORDS_PER_LINE)
    lines.append("")
    lines += rows_table("constexpr CodePointRange identifierStartRanges[]", range_rows(starts),
                        RANGES_PER_LINE)
    lines.append("")
    lines += rows_table("constexpr CodePointRange identifierContinueRanges[]",
                        range_rows(continues), RANGES_PER_LINE)
    lines.append("")
    lines += nfkc_tables()
    lines.append("")
    lines += filled_table("constexpr const char* standardModules[]",
                          [f'"{name}",' for name in standard_modules()])
    return "\n".join(lines) + "\n"


def versions(text):
    """The Python and Unicode versions that the header of a generated `text` names, or None."""
    found = re.search(r"with Python (\S+) \(Unicode (\S+)\)\.", text.partition("\n")[0])
    return found.groups() if found else None


def layout(text):
    """The lines of a generated `text` that no version changes: all but the first and the rows."""
    return [line for line in text.splitlines()[1:] if not line.startswith("    ")]


def check(output, text):
    current = output.read_text(encoding="utf-8") if output.exists() else ""
    if current == text:
        return 0
    if versions(current) is None or versions(current) == versions(text) or \
            layout(current) != layout(text):
        print(f"{output} differs from what this Python generates", file=sys.stderr)
        return 1
    made, running = versions(current), versions(text)
    print(f"{output} is made by Python {made[0]} (Unicode {made[1]}), this is Python "
          f"{running[0]} (Unicode {running[1]}): only its layout is compared, and it matches",
          file=sys.stderr)
    return OTHER_VERSION


def main(arguments):
    if not hasattr(sys, "stdlib_module_names"):
        print("this needs Python 3.10 or later, for sys.stdlib_module_names", file=sys.stderr)
        return 1
    paths = [argument for argument in arguments if argument != "--check"]
    default = pathlib.Path(__file__).resolve().parent.parent / "src/pmc/python_identifier_table.inc"
    output = pathlib.Path(paths[0]) if paths else default
    text = generate()
    if "--check" in arguments:
        return check(output, text)
    output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
