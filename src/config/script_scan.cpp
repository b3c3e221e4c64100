#include "config/script_scan.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "config/suggestion.h"
#include "util/file_text.h"
#include "util/utf8_text.h"

namespace pmc_cfg_api::config {
namespace {
bool isNameByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

bool startsWith(std::string_view text, std::size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// Reads a script's text once, from its start, past strings, comments and brackets.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text(text) {}

  ScriptScan run() {
    bool lineStart = true;
    while (at < text.size()) {
      if (lineStart && depth == 0) statement();
      lineStart = false;
      if (at >= text.size()) break;
      const char c = text[at];
      if (c == '\n') {
        ++line;
        ++at;
        lineStart = true;
      } else if (c == '\\' && at + 1 < text.size() && text[at + 1] == '\n') {
        at += 2;
        ++line;
      } else {
        step();
      }
    }
    return std::move(scan);
  }

 private:
  // One character or token of the text, other than a line's end.
  void step() {
    const char c = text[at];
    if (c == '#') {
      while (at < text.size() && text[at] != '\n') ++at;
    } else if (c == '"' || c == '\'') {
      skipString();
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
      ++at;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth > 0) --depth;
      ++at;
    } else {
      ++at;
    }
  }

  void skipString() {
    const char quote = text[at];
    const bool triple = at + 2 < text.size() && text[at + 1] == quote && text[at + 2] == quote;
    at += triple ? 3 : 1;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '\\') {
        if (at + 1 < text.size() && text[at + 1] == '\n') ++line;
        at += 2;
        continue;
      }
      if (c == '\n') {
        if (!triple) return;  // an unclosed string ends with its line
        ++line;
      }
      if (c == quote &&
          (!triple || (at + 2 < text.size() && text[at + 1] == quote && text[at + 2] == quote))) {
        at += triple ? 3 : 1;
        return;
      }
      ++at;
    }
  }

  // A statement at the start of a line outside brackets; at top level when it starts in column 1.
  void statement() {
    if (at >= text.size() || text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
        text[at] == '\r' || text[at] == '#') {
      return;
    }
    std::size_t word = at;
    if (startsWith(text, word, "async ")) word += 6;
    if (startsWith(text, word, "def ")) {
      definition(word + 4);
      return;
    }
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view statementText = text.substr(at, end - at);
    if (startsWith(text, at, "import ") || startsWith(text, at, "from ")) {
      imported(statementText);
      return;
    }
    // A block may define any name inside it; one that runs only as the main program does not
    // when the task imports the script.
    static const char* const blocks[] = {"if ", "try:", "for ", "while ", "with "};
    for (const char* block : blocks) {
      if (startsWith(text, at, block) && !startsWith(text, at, "if __name__")) {
        anyName();
        return;
      }
    }
    assigned(statementText);
  }

  void anyName() {
    if (scan.anyNameLine == 0) scan.anyNameLine = line;
  }

  void made(std::string_view name) {
    const std::size_t start = name.find_first_not_of(" \t(");
    if (start == std::string_view::npos) return;
    const std::size_t end = name.find_last_not_of(" \t),\r");
    scan.made.push_back({std::string(name.substr(start, end - start + 1)), line});
  }

  // "import a.b as c, d" makes c and d; "from m import x as y, z" makes y and z, "*" any name.
  void imported(std::string_view statementText) {
    const bool from = startsWith(statementText, 0, "from ");
    std::size_t names = from ? statementText.find(" import ") : 6;
    if (names == std::string_view::npos) return;
    names += from ? 8 : 0;
    std::string_view rest = statementText.substr(names, statementText.find('#', names) - names);
    if (rest.find('*') != std::string_view::npos ||
        (rest.find('(') != std::string_view::npos && rest.find(')') == std::string_view::npos)) {
      anyName();  // every name, or a list over lines
      return;
    }
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      std::string_view part = rest.substr(0, comma);
      const std::size_t as = part.find(" as ");
      if (as != std::string_view::npos) {
        part = part.substr(as + 4);
      } else if (!from) {
        part = part.substr(0, part.find('.'));
      }
      made(part);
      rest = comma < rest.size() ? rest.substr(comma + 1) : std::string_view();
    }
  }

  // "a = b = f()" makes a and b, "a, b = ..." both, "a: int = 1" a; a comparison makes none.
  void assigned(std::string_view statementText) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < statementText.size(); ++i) {
      const char c = statementText[i];
      if (c == '#' || c == '(' || c == '[' || c == '{' || c == '"' || c == '\'') return;
      if (c != '=') continue;
      const bool compared =
          (i + 1 < statementText.size() && statementText[i + 1] == '=') ||
          (i > 0 && std::strchr("=!<>+-*/%&|^@:", statementText[i - 1]) != nullptr);
      if (compared) return;
      std::string_view targets = statementText.substr(start, i - start);
      targets = targets.substr(0, targets.find(':'));
      while (!targets.empty()) {
        const std::size_t comma = std::min(targets.find(','), targets.size());
        made(targets.substr(0, comma));
        targets = comma < targets.size() ? targets.substr(comma + 1) : std::string_view();
      }
      start = i + 1;
    }
  }

  void definition(std::size_t from) {
    std::size_t cursor = from;
    while (cursor < text.size() && text[cursor] == ' ') ++cursor;
    const std::size_t nameStart = cursor;
    while (cursor < text.size() && isNameByte(text[cursor])) ++cursor;
    if (cursor == nameStart) return;
    ScriptFunction function;
    function.name = std::string(text.substr(nameStart, cursor - nameStart));
    function.line = line;
    while (cursor < text.size() && text[cursor] == ' ') ++cursor;
    if (cursor >= text.size() || text[cursor] != '(') return;
    at = cursor + 1;
    parameters(function);
    scan.functions.push_back(std::move(function));
  }

  // Reads the parameter list from just past its '(' to just past its ')'.
  void parameters(ScriptFunction& function) {
    std::string current;
    bool hasDefault = false;
    const auto close = [&] {
      std::size_t start = current.find_first_not_of(" \t\r\n");
      if (start == std::string::npos) return;
      std::size_t end = current.find_last_not_of(" \t\r\n");
      std::string parameter = current.substr(start, end - start + 1);
      const std::size_t annotation = parameter.find(':');
      if (annotation != std::string::npos)
        parameter.resize(parameter.find_last_not_of(" \t", annotation - 1) + 1);
      if (!hasDefault && parameter != "/" && parameter != "*" && parameter[0] != '*') {
        function.required.push_back(parameter);
      }
    };
    int nesting = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (nesting == 0 && c == ')') {
        close();
        ++at;
        return;
      }
      if (c == '\n') {
        ++line;
        ++at;
        if (nesting == 0) current += ' ';
        continue;
      }
      if (c == '"' || c == '\'' || c == '#') {
        const std::size_t before = at;
        if (c == '#') {
          while (at < text.size() && text[at] != '\n') ++at;
        } else {
          skipString();
        }
        if (nesting == 0 && !hasDefault) current += std::string(text.substr(before, at - before));
        continue;
      }
      if (c == '(' || c == '[' || c == '{') ++nesting;
      if ((c == ')' || c == ']' || c == '}') && nesting > 0) --nesting;
      if (nesting == 0 && c == ',') {
        close();
        current.clear();
        hasDefault = false;
      } else if (nesting == 0 && c == '=') {
        hasDefault = true;
      } else if (!hasDefault) {
        current += c;
      }
      ++at;
    }
  }

  std::string_view text;
  std::size_t at = 0;
  std::size_t line = 1;
  int depth = 0;
  ScriptScan scan;
};

// Whether one of the first two lines declares a coding other than UTF-8 (PEP 263).
bool declaresOtherCoding(std::string_view text) {
  std::size_t start = 0;
  for (int i = 0; i < 2 && start < text.size(); ++i) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view lineText = text.substr(start, end - start);
    const std::size_t hash = lineText.find('#');
    const std::size_t coding = lineText.find("coding");
    if (hash != std::string_view::npos && coding != std::string_view::npos && coding > hash &&
        coding + 6 < lineText.size() &&
        (lineText[coding + 6] == ':' || lineText[coding + 6] == '=')) {
      std::size_t name = coding + 7;
      while (name < lineText.size() && (lineText[name] == ' ' || lineText[name] == '\t')) ++name;
      std::string value;
      while (name < lineText.size() &&
             (isNameByte(lineText[name]) || lineText[name] == '-' || lineText[name] == '.')) {
        value += static_cast<char>(std::tolower(static_cast<unsigned char>(lineText[name])));
        ++name;
      }
      return value != "utf-8" && value != "utf8" && value != "utf_8" &&
             value.rfind("utf-8-", 0) != 0;
    }
    start = end + 1;
  }
  return false;
}

std::string namesOf(const std::vector<ScriptFunction>& functions) {
  std::string names;
  std::size_t shown = 0;
  for (const ScriptFunction& function : functions) {
    if (names.find("\"" + function.name + "\"") != std::string::npos) continue;
    if (shown == 10) return names + ", ...";
    names += (names.empty() ? "\"" : ", \"") + function.name + "\"";
    ++shown;
  }
  return names;
}

void checkFunction(const char* attribute, const std::string& name, const Range& at,
                   const std::string& script, const ScriptScan& scan,
                   FileDiagnostics& diagnostics) {
  const ScriptFunction* found = nullptr;
  for (const ScriptFunction& function : scan.functions) {
    if (function.name == name) found = &function;  // a later def replaces an earlier one
  }
  const std::string head = std::string(attribute) + " \"" + name + "\": ";
  std::size_t madeOn = scan.anyNameLine;
  for (const ScriptName& other : scan.made) {
    if (other.name == name && (madeOn == 0 || other.line < madeOn)) madeOn = other.line;
  }
  if (found == nullptr && madeOn != 0) {
    diagnostics.add(DiagnosticKind::scriptFunctionUnseen, at,
                    head + "script \"" + script + "\" has no top-level \"def " + name +
                        "(\", but line " + std::to_string(madeOn) +
                        " may make it, in a way the check does not read");
    return;
  }
  if (found == nullptr) {
    std::vector<std::string_view> names;
    for (const ScriptFunction& function : scan.functions) names.emplace_back(function.name);
    const std::string defined = scan.functions.empty()
                                    ? "the script defines no function"
                                    : "the script defines " + namesOf(scan.functions);
    diagnostics.add(DiagnosticKind::scriptFunctionMissing, at,
                    head + "no such function in script \"" + script + "\" (" + defined +
                        "), so the task fails on the target",
                    closestNames(name, names), name);
    return;
  }
  if (found->required.empty()) return;
  std::string required;
  for (const std::string& parameter : found->required) {
    required += (required.empty() ? "\"" : ", \"") + parameter + "\"";
  }
  diagnostics.add(DiagnosticKind::scriptFunctionArguments, at,
                  head + "the function on line " + std::to_string(found->line) + " of \"" + script +
                      "\" takes the required " +
                      (found->required.size() == 1 ? "argument " : "arguments ") + required +
                      ", but the task calls it without any");
}
}  // namespace

ScriptScan scanScript(std::string_view text) {
  ScriptScan scan;
  if (!declaresOtherCoding(text)) {
    std::string_view rest = text;
    std::size_t line = 1;
    while (!rest.empty()) {
      char32_t codePoint = 0;
      const std::size_t length = decodeUtf8(rest, codePoint);
      if (length == 0) {
        scan.utf8 = false;
        scan.badLine = line;
        return scan;
      }
      if (rest[0] == '\n') ++line;
      rest.remove_prefix(length);
    }
  }
  ScriptScan read = Scanner(text).run();
  read.utf8 = true;
  return read;
}

void checkScriptText(const std::string& path, const std::string* inPlace, const ScriptEntry& script,
                     FileDiagnostics& diagnostics) {
  std::string read;
  if (inPlace == nullptr) {
    std::string reason;
    // Only a regular file is read, and without blocking; one that cannot be read is Python's
    // finding on the target, not this scan's.
    if (readFileText(path, read, reason) != FileRead::read) return;
  }
  const ScriptScan scan = scanScript(inPlace != nullptr ? *inPlace : read);
  const std::string& name = script.attributes.name;
  if (!scan.utf8) {
    diagnostics.add(DiagnosticKind::scriptTextInvalid, script.nameAt,
                    "script \"" + name + "\" is not UTF-8 text (line " +
                        std::to_string(scan.badLine) +
                        ") and declares no other coding, so Python cannot import it");
    return;
  }
  checkFunction("enable_func", script.attributes.enableFunction, script.enableAt, name, scan,
                diagnostics);
  checkFunction("disable_func", script.attributes.disableFunction, script.disableAt, name, scan,
                diagnostics);
}
}  // namespace pmc_cfg_api::config
