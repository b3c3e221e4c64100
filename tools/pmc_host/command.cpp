#include "tools/pmc_host/command.h"

#include <charconv>
#include <system_error>

namespace pmc_harness {
namespace {
enum class Argument { None, Text, Kind };

struct CommandWord {
  const char* word;
  Command::Type type;
  Argument argument;
};

constexpr CommandWord commandWords[] = {
    {"init", Command::Type::Init, Argument::None},
    {"name", Command::Type::Name, Argument::None},
    {"request", Command::Type::Request, Argument::Text},
    {"config", Command::Type::Config, Argument::Kind},
    {"apply", Command::Type::Apply, Argument::Kind},
    {"sequence", Command::Type::Sequence, Argument::None},
    {"save", Command::Type::Save, Argument::None},
    {"restore", Command::Type::Restore, Argument::Text},
    {"registers", Command::Type::Registers, Argument::None},
};

const CommandWord* findWord(const std::string& word) {
  for (const CommandWord& entry : commandWords) {
    if (word == entry.word) return &entry;
  }
  return nullptr;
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
        error = std::string("command '") + entry.word + "' takes no argument";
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
        error = std::string("command '") + entry.word + "' needs a whole number KIND, not '" +
                kind + "'";
        return false;
      }
      return true;
    }
  }
  return false;
}
}  // namespace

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
        error = std::string("command '") + entry->word + "' needs an argument";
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
}  // namespace pmc_harness
