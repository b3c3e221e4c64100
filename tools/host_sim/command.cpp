#include "tools/host_sim/command.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace pmc_harness {
namespace {
enum class Argument { None, Text, Kind };

// One command word: what it runs, what it takes, and what --help says of it. Adding a command
// is adding its row here and its Type, which Session::run then must handle.
struct CommandWord {
  const char* name;
  Command::Type type;
  Argument argument;
  const char* argumentName;  // the argument's name in --help, or null for a command without one
  const char* help;
};

constexpr CommandWord commandWords[] = {
    {"init", Command::Type::Init, Argument::None, nullptr, "initialise the plug-in"},
    {"name", Command::Type::Name, Argument::None, nullptr, "ask for the plug-in's name"},
    {"request", Command::Type::Request, Argument::Text, "JSON",
     "send a request and print the answer"},
    {"config", Command::Type::Config, Argument::Kind, "KIND", "print the configuration of KIND"},
    {"apply", Command::Type::Apply, Argument::Kind, "KIND",
     "apply the configuration of KIND to the simulated target"},
    {"sequence", Command::Type::Sequence, Argument::None, nullptr,
     "apply kinds 0 (Start Trace), 2 (Perf) and 1 (Stop Trace), in order"},
    {"save", Command::Type::Save, Argument::None, nullptr, "print the plug-in's saved state"},
    {"restore", Command::Type::Restore, Argument::Text, "TEXT",
     "restore the plug-in's state from TEXT"},
    {"registers", Command::Type::Registers, Argument::None, nullptr,
     "print the simulated target's registers"},
    {"check", Command::Type::Check, Argument::None, nullptr,
     "check the configuration files as init reads them and print every\n"
     "problem with its file and line (no target needed)"},
};

// Every command that takes an argument names it in --help, and only those.
constexpr bool argumentsNamed() {
  for (const CommandWord& entry : commandWords) {
    if ((entry.argument == Argument::None) != (entry.argumentName == nullptr)) return false;
  }
  return true;
}
static_assert(argumentsNamed(), "a command's --help names its argument exactly when it takes one");

const CommandWord* findWord(const std::string& word) {
  for (const CommandWord& entry : commandWords) {
    if (word == entry.name) return &entry;
  }
  return nullptr;
}

// One entry of the list of commands in --help: two blanks, then the command with its argument's
// name, padded to the width of the options' names, then `text`, every '\n' of which starts a
// further line that lines up under the first.
std::string helpEntry(const CommandWord& entry) {
  constexpr std::size_t labelWidth = 25;
  std::string label = entry.name;
  if (entry.argumentName != nullptr) label += std::string(" ") + entry.argumentName;
  std::string text = "  " + label;
  // A label as wide as the column still keeps one blank before its text.
  text.append(label.size() < labelWidth ? labelWidth - label.size() : 1, ' ');
  const std::string continuation = '\n' + std::string(2 + labelWidth, ' ');
  for (const char c : std::string_view(entry.help)) {
    if (c == '\n') {
      text += continuation;
    } else {
      text += c;
    }
  }
  text += '\n';
  return text;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimTrailingBlanks(std::string text) {
  while (!text.empty() && isBlank(text.back())) text.pop_back();
  return text;
}

// Builds the command of `entry` from its argument text.
bool makeCommand(const CommandWord& entry, const std::string& argument, Command& command,
                 std::string& error) {
  command = Command();
  command.type = entry.type;
  switch (entry.argument) {
    case Argument::None:
      if (!trimTrailingBlanks(argument).empty()) {
        error = std::string("command '") + entry.name + "' takes no argument";
        return false;
      }
      return true;
    case Argument::Text:
      command.text = argument;
      return true;
    case Argument::Kind: {
      const std::string kind = trimTrailingBlanks(argument);
      const char* end = kind.data() + kind.size();
      const auto [stop, status] = std::from_chars(kind.data(), end, command.kind, 10);
      if (kind.empty() || status != std::errc() || stop != end) {
        error = std::string("command '") + entry.name + "' needs a whole number KIND, not '" +
                kind + "'";
        return false;
      }
      return true;
    }
  }
  return false;
}
}  // namespace

bool Command::isWord(const std::string& word) { return findWord(word) != nullptr; }

bool Command::fromWords(const std::vector<std::string>& words, std::vector<Command>& commands,
                        std::string& error) {
  std::vector<Command> read;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const CommandWord* entry = findWord(words[index]);
    if (entry == nullptr) {
      error = "unknown command '" + words[index] + "'";
      return false;
    }
    std::string argument;
    if (entry->argument != Argument::None) {
      if (index + 1 >= words.size()) {
        error = std::string("command '") + entry->name + "' needs an argument";
        return false;
      }
      argument = words[++index];
    }
    Command command;
    if (!makeCommand(*entry, argument, command, error)) return false;
    read.push_back(command);
  }
  commands.insert(commands.end(), read.begin(), read.end());
  return true;
}

bool Command::fromScript(std::istream& script, const std::string& scriptName,
                         std::vector<Command>& commands, std::string& error) {
  std::vector<Command> read;
  std::string line;
  for (int lineNumber = 1; std::getline(script, line); ++lineNumber) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    if (start == line.size() || line[start] == '#') continue;
    std::size_t wordEnd = start;
    while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
    std::size_t argumentStart = wordEnd;
    while (argumentStart < line.size() && isBlank(line[argumentStart])) ++argumentStart;

    const std::string word = line.substr(start, wordEnd - start);
    const std::string where = scriptName + ":" + std::to_string(lineNumber) + ": ";
    const CommandWord* entry = findWord(word);
    if (entry == nullptr) {
      error = where + "unknown command '" + word + "'";
      return false;
    }
    Command command;
    if (!makeCommand(*entry, line.substr(argumentStart), command, error)) {
      error = where + error;
      return false;
    }
    read.push_back(command);
  }
  if (script.bad()) {
    error = "cannot read script '" + scriptName + "'";
    return false;
  }
  commands.insert(commands.end(), read.begin(), read.end());
  return true;
}

std::string Command::help() {
  std::string text;
  for (const CommandWord& entry : commandWords) text += helpEntry(entry);
  return text;
}
}  // namespace pmc_harness
