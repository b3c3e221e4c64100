#ifndef PMC_CFG_API_TOOLS_PMC_HOST_CLI_H_
#define PMC_CFG_API_TOOLS_PMC_HOST_CLI_H_

#include <optional>
#include <string>
#include <vector>

#include "tools/check/policy.h"
#include "tools/host_sim/session_options.h"
#include "tools/render/renderer.h"

namespace pmc_harness {
// Whether the plain output is coloured: when standard output is a terminal or FORCE_COLOR is set
// (and NO_COLOR is not set), always, or never.
enum class ColorMode { Auto, Always, Never };

// What the command line asks of the harness.
struct CommandLine {
  // What the harness does: print a help text, print the versions, serve the language server,
  // or run one session of commands.
  enum class Action { Help, Version, LanguageServer, Session };

  Action action = Action::Session;
  std::string helpText;    // Help: the text to print
  SessionOptions session;  // how the session builds the host
  bool topGiven = false;   // --top was given, over the project file's "top"
  // check: the project file, rule levels, fail-on level and baseline that the options ask for.
  PolicyOptions policy;
  std::string pluginPath;  // empty: the plug-in beside the harness
  bool json = false;
  CheckFormat checkFormat = CheckFormat::Plain;
  ColorMode color = ColorMode::Auto;
  // check's output: only the problems (no summary), and a count per rule after them.
  bool quiet = false;
  bool statistics = false;
  // check -: the path of the file that standard input stands for (default: --top of the
  // current folder).
  std::optional<std::string> stdinFilename;
  // check --changed FILE...: the files that changed, whose trees are checked, each once.
  bool changed = false;
  std::vector<std::string> changedFiles;
  // check FILE: the top-level file given as a path (see useTopLevelPath); "-" reads it from
  // standard input.
  std::optional<std::string> checkFile;
  std::optional<std::string> scriptPath;  // "-" reads standard input
  // The session's command words, in order, taken as they were given: "check" first for the
  // check command, then the words after it.
  std::vector<std::string> commandWords;
};

// Reads the arguments after the program name (`argc` and `argv` as main has them, the program's
// name first). Options come first; from the first command word on, every argument is a command
// word taken verbatim, so that "config -1" or a request text that starts with '-' reach the
// commands unchanged. After "check" as the first word its options and one FILE may follow, in
// any order, until the next command word; "--" ends the options. --statistics needs the plain or
// gcc format, --stdin-filename FILE "-", and --fix a FILE other than "-". With --changed every
// word after "check" is a changed file (changedFiles), none a command. "lsp" and "help [COMMAND]"
// are commands of the command line, not of the session. Answers false, with one line of text in
// `error` that names the word it stopped at, for an unknown option, a missing or malformed value,
// a second FILE, commands given both in a script and on the command line, or words after "lsp";
// `line` is then partly filled and must not be used.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);

// show and diff, which run sessions of their own: whether the first argument after the program's
// name is one of them.
bool isStepCommand(int argc, const char* const* argv);
// Reads the command line of show or diff and runs it, printing on stdout and stderr. Answers the
// exit status: for show 0, or 2 for a usage error or a tree the plug-in cannot initialise; for
// diff 0 when both trees write the same, 1 when they differ, 2 for a usage error or a tree that
// cannot be read.
int runStepCommand(int argc, const char* const* argv);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_PMC_HOST_CLI_H_
