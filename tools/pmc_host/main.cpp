// pmc-host: a stand-in of the host tool that loads the PMC configuration plug-in, gives it a
// simulated host and target, and runs one session of commands. See `pmc-host --help`.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "pmc_cfg_api/version.h"
#include "tools/host_sim/command.h"
#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session.h"
#include "tools/lsp/lsp_server.h"
#include "tools/lsp/transport.h"
#include "tools/pmc_host/cli.h"
#include "tools/render/control_escape.h"
#include "tools/render/display_path.h"
#include "tools/render/json_renderer.h"
#include "tools/render/plain_renderer.h"
#include "util/executable_directory.h"
#include "util/host_path.h"

// Where the install puts the bundled examples, from the harness's folder; the build passes it.
#ifndef PMC_HOST_INSTALLED_EXAMPLES
#define PMC_HOST_INSTALLED_EXAMPLES "../share/pmc_cfg_api/examples"
#endif

namespace {
constexpr int exitUsage = 2;
constexpr int exitInternal = 1;
constexpr int exitCheckFailed = 1;

// The error quotes what the user handed over (a command word, a script line, a path), which may
// hold control characters; in either output mode it is one line for people.
int fail(int status, const std::string& error) {
  std::fprintf(stderr, "pmc-host: %s\n", pmc_harness::escapeControls(error).c_str());
  return status;
}

// Every command of the session, in order: from the script, from the command words, or, when
// there are neither, "init" and "sequence".
bool readCommands(const pmc_harness::CommandLine& line, std::vector<pmc_harness::Command>& commands,
                  std::string& error) {
  using pmc_harness::Command;
  if (line.scriptPath) {
    if (*line.scriptPath == "-") return Command::fromScript(std::cin, "<stdin>", commands, error);
    std::ifstream script(*line.scriptPath, std::ios::binary);
    if (!script) {
      error = "cannot open script '" + *line.scriptPath + "'";
      return false;
    }
    return Command::fromScript(script, *line.scriptPath, commands, error);
  }
  if (line.commandWords.empty()) {
    return Command::fromWords({"init", "sequence"}, commands, error);
  }
  return Command::fromWords(line.commandWords, commands, error);
}

// Whether the environment variable `name` is set to a non-empty text.
bool setInEnvironment(const char* name) {
  const char* const value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether the plain output is coloured: as --color says, by default when FORCE_COLOR is set to a
// non-empty text (as force-color.org asks: it wins over NO_COLOR), else when standard output is a
// terminal and NO_COLOR is not set to a non-empty text (as no-color.org asks).
bool useColor(pmc_harness::ColorMode mode) {
  if (mode != pmc_harness::ColorMode::Auto) return mode == pmc_harness::ColorMode::Always;
  if (setInEnvironment("FORCE_COLOR")) return true;
  if (setInEnvironment("NO_COLOR")) return false;
#if defined(_WIN32)
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

// An installed harness has no targets/ beside it for the plug-in's own collateral fallback, but the
// bundled examples under share/: in collateral mode without --collateral-root it roots its
// collateral manager there, so that it runs its demo from the install as from the build.
void useInstalledExamples(pmc_harness::SessionOptions& options) {
  if (options.collateralRoot || !options.configDir.empty()) return;
  const std::string directory = pmc_cfg_api::getExecutableDirectory();
  std::error_code error;
  if (std::filesystem::exists(pmc_cfg_api::pathOfNarrow(directory + "../targets"), error)) return;
  const std::string examples = directory + PMC_HOST_INSTALLED_EXAMPLES;
  if (std::filesystem::is_directory(pmc_cfg_api::pathOfNarrow(examples), error))
    options.collateralRoot = examples;
}

// --version: the harness's version, then the plug-in's as the loaded library answers it.
int printVersions(const std::string& pluginPath) {
  std::printf("pmc-host %s\n", PMC_CFG_API_VERSION_TEXT);
  std::fflush(stdout);
  pmc_harness::PluginLoader loader;
  pmc_harness::EntryPoints entryPoints;
  std::string error;
  if (!loader.load(pluginPath, entryPoints, error)) return fail(exitUsage, error);
  const std::string shownPath = pmc_harness::escapeControls(pluginPath);
  if (entryPoints.getSourceConfigApiVersion == nullptr) {
    std::printf("plug-in %s: version unknown (no getSourceConfigApiVersion)\n", shownPath.c_str());
    return 0;
  }
  int major = 0;
  const char* text = entryPoints.getSourceConfigApiVersion(&major, nullptr, nullptr);
  std::printf("plug-in %s: pmc_cfg_api %s%s\n", shownPath.c_str(),
              pmc_harness::escapeControls(text != nullptr ? text : "").c_str(),
              major == PMC_CFG_API_VERSION_MAJOR
                  ? ""
                  : " (another major version than the harness's: the binary interface differs)");
  return 0;
}

// lsp: the language server on standard input and output, which carry nothing but its messages.
int runLanguageServer(const pmc_harness::SessionOptions& options, const std::string& pluginPath) {
  pmc_harness::PluginLoader loader;
  pmc_harness::EntryPoints entryPoints;
  std::string error;
  if (!loader.load(pluginPath, entryPoints, error)) return fail(exitUsage, error);
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  pmc_harness::FrameReader input([](char* into, std::size_t count) -> long long {
    return _read(0, into, static_cast<unsigned>(count));
  });
#else
  pmc_harness::FrameReader input([](char* into, std::size_t count) -> long long {
    for (;;) {
      const ssize_t got = ::read(0, into, count);
      if (got >= 0 || errno != EINTR) return got;
    }
  });
#endif
  const int status = pmc_harness::runLanguageServer(options, entryPoints, input, stdout);
  loader.close();
  return status;
}

// The current folder, absolute, or empty when it cannot be told.
std::string currentFolder() {
  try {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    std::string text;
    if (!error && pmc_cfg_api::narrowPath(folder, text)) return text;
  } catch (const std::exception&) {
    // A folder whose name does not convert is left unknown: the paths are printed as they are.
  }
  return "";
}

// `path` made absolute from the current folder; as it is when that cannot be done.
std::string absolutePath(const std::string& path) {
  try {
    std::error_code error;
    const std::filesystem::path file =
        std::filesystem::absolute(pmc_cfg_api::pathOfNarrow(path), error);
    std::string text;
    if (!error && pmc_cfg_api::narrowPath(file, text)) return text;
  } catch (const std::exception&) {
    // Taken as it is, as the check then finds it.
  }
  return path;
}

// The path of the top-level file that the session's check opens: --top in the collateral root
// when there is one (a lookup that goes deeper finds another file, read from disk), else --top
// from the current folder.
std::string topLevelPath(const pmc_harness::SessionOptions& session) {
  if (!session.collateralRoot) return absolutePath(session.topFile);
  return absolutePath(*session.collateralRoot + "/" + session.topFile);
}

// Whether `session` says where the plug-in looks for its files: a collateral root, a
// configuration directory, or a level of the collateral lookup.
bool namesWhereTheFilesAre(const pmc_harness::SessionOptions& session) {
  return session.collateralRoot || !session.configDir.empty() || session.collateralTarget ||
         session.collateralVariant || session.collateralStepping || session.collateralSeclevel;
}

// The top-level file of `check`, as the command line gives it: FILE; "-", standard input as the
// file at --stdin-filename (--top of the current folder by default), read into `input`; without
// FILE, --top of the current folder unless the options name where the files are. False, with one
// line in `error`, when there is no such file, or standard input cannot be read.
bool chooseTopLevelFile(pmc_harness::CommandLine& line, std::optional<std::string>& input,
                        std::string& error) {
  pmc_harness::SessionOptions& session = line.session;
  const bool checking = !line.commandWords.empty() && line.commandWords.front() == "check";
  if (line.checkFile && *line.checkFile == "-") {
    const std::string path = line.stdinFilename ? *line.stdinFilename : session.topFile;
    pmc_harness::useTopLevelPath(session, path);
#if defined(_WIN32)
    // The text as its bytes, CR LF included, as the file would be read.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::ostringstream text;
    text << std::cin.rdbuf();
    if (std::cin.bad()) {
      error = "cannot read the top-level file from standard input";
      return false;
    }
    input = text.str();
    return true;
  }
  if (line.checkFile) {
    pmc_harness::useTopLevelPath(session, *line.checkFile);
    return true;
  }
  if (!checking || namesWhereTheFilesAre(session)) return true;
  std::error_code missing;
  if (!std::filesystem::is_regular_file(pmc_cfg_api::pathOfNarrow(session.topFile), missing)) {
    error = "check: no " + session.topFile +
            " in the current folder; give the top-level file's path (check FILE)";
    return false;
  }
  pmc_harness::useTopLevelPath(session, session.topFile);
  return true;
}

// How check prints its findings, as `line` asks: the problems only, a count per rule, and the
// paths of the compiler-style formats from the current folder.
pmc_harness::CheckListing checkListing(const pmc_harness::CommandLine& line) {
  pmc_harness::CheckListing listing;
  listing.quiet = line.quiet;
  listing.statistics = line.statistics;
  listing.printedPath = [folder = currentFolder()](const std::string& path) {
    return pmc_harness::displayPath(path, folder);
  };
  return listing;
}

// The folder of the top-level file that the session's check opens, where its project file is
// looked for.
std::string topLevelFolder(const pmc_harness::SessionOptions& session) {
  return pmc_cfg_api::narrowOfPath(pmc_cfg_api::pathOfNarrow(topLevelPath(session)).parent_path());
}

// Runs the session of `line`'s commands, printed in the format that `line` asks for.
int runSession(pmc_harness::CommandLine& line, const std::string& pluginPath) {
  const bool checking = !line.commandWords.empty() && line.commandWords.front() == "check";
  // Without FILE or --top, check opens the top-level file that the project file names.
  if (checking && !line.checkFile && !line.changed && !line.topGiven &&
      !namesWhereTheFilesAre(line.session)) {
    const std::string top = pmc_harness::projectTopFile(currentFolder(), line.policy);
    if (!top.empty()) line.checkFile = top;
  }
  std::optional<std::string> input;  // the top-level file's text, read from standard input
  std::string chosenError;
  if (!chooseTopLevelFile(line, input, chosenError)) return fail(exitUsage, chosenError);
  useInstalledExamples(line.session);
  std::vector<pmc_harness::Command> commands;
  std::string error;
  if (!readCommands(line, commands, error)) return fail(exitUsage, error);

  pmc_harness::PluginLoader loader;
  pmc_harness::EntryPoints entryPoints;
  if (!loader.load(pluginPath, entryPoints, error)) return fail(exitUsage, error);

  const std::unique_ptr<pmc_harness::IRenderer> renderer =
      line.json ? pmc_harness::makeJsonRenderer()
                : pmc_harness::makePlainRenderer(line.checkFormat,
                                                 pmc_harness::CheckStyle{useColor(line.color)},
                                                 checkListing(line));
  bool checkFailed = false;
  {
    // Everything the plug-in made is gone when the session ends, before the library closes.
    pmc_harness::Session session(line.session, entryPoints, *renderer);
    if (!session.start(error)) return fail(exitUsage, error);
    if (checking) {
      session.usePolicy(pmc_harness::loadCheckPolicy(topLevelFolder(line.session), line.policy));
    }
    if (input) session.checkWithText(topLevelPath(line.session), std::move(*input));
    for (const pmc_harness::Command& command : commands) session.run(command, *renderer);
    checkFailed = session.checkFoundError();
  }
  loader.close();
  return checkFailed ? exitCheckFailed : 0;
}

// The trees of `files`, each once in the order of the first file it holds: the top-level file
// that the project file found from the file's folder names in its "top" (unless `policy` is
// null, for --top), else the nearest folder at or above the file that holds `topFile`. A file in
// no tree is left out.
std::vector<std::string> changedTrees(const std::vector<std::string>& files,
                                      const std::string& topFile,
                                      const pmc_harness::PolicyOptions* policy) {
  namespace fs = std::filesystem;
  std::vector<std::string> trees;
  const auto add = [&](const std::string& top) {
    if (std::find(trees.begin(), trees.end(), top) == trees.end()) trees.push_back(top);
  };
  for (const std::string& file : files) {
    try {
      std::error_code error;
      fs::path folder =
          fs::absolute(pmc_cfg_api::pathOfNarrow(file), error).lexically_normal().parent_path();
      if (error) continue;
      if (policy != nullptr) {
        const std::string named =
            pmc_harness::projectTopFile(pmc_cfg_api::narrowOfPath(folder), *policy);
        if (!named.empty() && fs::is_regular_file(pmc_cfg_api::pathOfNarrow(named), error)) {
          add(named);
          continue;
        }
      }
      for (;;) {
        if (fs::is_regular_file(folder / topFile, error)) {
          std::string top;
          if (pmc_cfg_api::narrowPath(folder / topFile, top)) add(top);
          break;
        }
        if (!folder.has_relative_path()) break;
        folder = folder.parent_path();
      }
    } catch (const std::exception&) {
      // A path that does not convert names no tree.
    }
  }
  return trees;
}

// check --changed: one session per tree of the changed files, in turn; the worst status of them.
int runChangedTrees(const pmc_harness::CommandLine& line, const std::string& pluginPath) {
  int status = 0;
  for (const std::string& top : changedTrees(line.changedFiles, line.session.topFile,
                                             line.topGiven ? nullptr : &line.policy)) {
    pmc_harness::CommandLine tree = line;
    tree.checkFile = top;
    status = std::max(status, runSession(tree, pluginPath));
  }
  return status;
}

int runHarness(int argc, char** argv) {
  if (pmc_harness::isStepCommand(argc, argv)) return pmc_harness::runStepCommand(argc, argv);
  pmc_harness::CommandLine line;
  std::string error;
  if (!pmc_harness::parseCommandLine(argc, argv, line, error)) return fail(exitUsage, error);
  const std::string pluginPath =
      line.pluginPath.empty() ? pmc_harness::PluginLoader::defaultPluginPath() : line.pluginPath;
  switch (line.action) {
    case pmc_harness::CommandLine::Action::Help:
      std::fputs(line.helpText.c_str(), stdout);
      return 0;
    case pmc_harness::CommandLine::Action::Version:
      return printVersions(pluginPath);
    case pmc_harness::CommandLine::Action::LanguageServer:
      return runLanguageServer(line.session, pluginPath);
    case pmc_harness::CommandLine::Action::Session:
      break;
  }
  if (line.changed) return runChangedTrees(line, pluginPath);
  return runSession(line, pluginPath);
}
}  // namespace

int main(int argc, char** argv) {
  // Nothing here throws on purpose; this only keeps a library's exception (memory running out,
  // say) from ending the process without a word.
  try {
    return runHarness(argc, argv);
  } catch (const std::exception& exception) {
    return fail(exitInternal, std::string("unexpected failure: ") + exception.what());
  } catch (...) {
    return fail(exitInternal, "unexpected failure");
  }
}
