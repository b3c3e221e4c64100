#ifndef PMC_CFG_API_TOOLS_HOST_SIM_COMMAND_H_
#define PMC_CFG_API_TOOLS_HOST_SIM_COMMAND_H_

#include <istream>
#include <string>
#include <vector>

namespace pmc_harness {
// One step of a session.
struct Command {
  enum class Type { Init, Name, Request, Config, Apply, Sequence, Save, Restore, Registers, Check };

  // Reads commands from command-line words: a command that takes an argument ("request",
  // "config", "apply", "restore") takes the next word as it. Answers false, with one line of text
  // in `error` and `commands` left alone, for an unknown command, a missing argument or a kind that
  // is not a number.
  static bool fromWords(const std::vector<std::string>& words, std::vector<Command>& commands,
                        std::string& error);
  // Reads a script, one command a line: the first word is the command and the rest of the line,
  // after the blanks that follow the word, its argument (request and restore texts verbatim).
  // Blank lines and lines whose first non-blank character is '#' are skipped, and a trailing
  // carriage return is dropped. Errors as above, naming `scriptName` and the line.
  static bool fromScript(std::istream& script, const std::string& scriptName,
                         std::vector<Command>& commands, std::string& error);
  // The entries of --help for every command, one entry a command.
  static std::string help();
  // Whether `word` is the name of a command.
  static bool isWord(const std::string& word);

  Type type = Type::Init;
  std::string text;  // request and restore
  int kind = 0;      // config and apply
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_HOST_SIM_COMMAND_H_
