#include "tools/pmc_host/cli.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/number_text.h"
#include "tools/check/project_file.h"
#include "tools/host_sim/command.h"
#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/step_diff.h"
#include "tools/host_sim/step_writes.h"
#include "tools/render/bitfield_text.h"
#include "tools/render/control_escape.h"
#include "tools/render/diff_output.h"
#include "tools/render/show_html.h"
#include "tools/render/show_json.h"
#include "tools/render/wavedrom_json.h"
#include "util/host_path.h"

namespace pmc_harness {
namespace {
// Every option takes its value as text and reads it here, so that a bad value is one line that
// says what the option wants; the first such line is the error of the whole command line.
class OptionReader {
 public:
  explicit OptionReader(CommandLine& line) : line(line) {}

  // Adds every option of the harness to `app`, in the order --help lists them.
  void addSessionOptions(CLI::App& app) {
    SessionOptions& session = line.session;
    addText(app, "--plugin", "PATH", "the plug-in library (default: beside the harness)",
            [this](const std::string& value) { line.pluginPath = value; });
    addText(app, "--config-dir", "DIR",
            "configuration directory, relative to the harness directory's parent;\n"
            "empty (the default) selects collateral mode",
            [&session](const std::string& value) { session.configDir = value; });
    addText(app, "--top", "NAME",
            "top-level file (default: the project file's \"top\", else\n"
            "trace_sources.xml)",
            [this, &session](const std::string& value) {
              session.topFile = value;
              line.topGiven = true;
            });
    addText(app, "--collateral-root", "DIR", "install a central collateral manager rooted at DIR",
            [&session](const std::string& value) { session.collateralRoot = value; });
    addText(app, "--collateral-target", "T",
            "the host's default collateral target, also that of --collateral-root's\n"
            "manager (the plug-in's own fallback always looks in target \"test\")",
            [&session](const std::string& value) { session.collateralTarget = value; });
    addText(app, "--collateral-variant", "V", "the host's default collateral variant",
            [&session](const std::string& value) { session.collateralVariant = value; });
    addText(app, "--collateral-stepping", "S", "the host's default collateral stepping",
            [&session](const std::string& value) { session.collateralStepping = value; });
    addText(app, "--collateral-seclevel", "L", "the host's default collateral security level",
            [&session](const std::string& value) { session.collateralSeclevel = value; });
    addText(app, "--target", "STATE", "connected (default), disconnected or absent",
            [this](const std::string& value) { setTarget(value); });
    addText(app, "--cpus", "N", "number of CPUs the target reports (default: 1)",
            [this](const std::string& value) { setCpus(value); });
    addText(app, "--halt-capable", "yes|no", "whether the target can halt (default: yes)",
            [this](const std::string& value) { setHaltCapable(value); });
    addFlag(app, "--no-target-config", "give the plug-in no target configuration service",
            [&session] { session.withTargetConfig = false; });
    addFlag(app, "--no-python", "register no PythonConverter",
            [&session] { session.withPython = false; });
    addFlag(app, "--no-dependency", "do not hand the host API object to the plug-in",
            [&session] { session.withDependency = false; });
    addText(app, "--dependency-type", "TEXT",
            "the dependency type named to the plug-in (default: qel::ZephalonApi)",
            [&session](const std::string& value) { session.dependencyType = value; });
    addText(app, "--reg", "NAME=VALUE",
            "start value of a target register (decimal or 0x-hex); repeatable",
            [this](const std::string& value) { addRegister(value); });
    addCheckOptions(app);
    addText(app, "--script", "FILE|-", "read commands from FILE, or from standard input for \"-\"",
            [this](const std::string& value) { line.scriptPath = value; });
    addFlag(app, "--version",
            "print the harness's version and that of the plug-in it loads (--plugin)",
            [this] { version = true; });
  }

  // Adds the options that shape what `check` prints and does.
  void addCheckOptions(CLI::App& app) {
    addFlag(app, "--json", "print one JSON object a line", [this] { line.json = true; });
    addText(app, "--format", "FORMAT",
            "how check prints its findings: plain (default), gcc (FILE:LINE:COL:\n"
            "lines), sarif (one SARIF 2.1.0 log), json (as --json), github\n"
            "(GitHub Actions workflow commands) or checkstyle (Checkstyle XML)",
            [this](const std::string& value) { setFormat(value); });
    // A flag whose value, if any, follows '=': "--color" alone is "--color=always", and the next
    // argument is never taken as its value.
    CLI::Option* color =
        app.add_flag("--color{always}", colorWhen,
                     "colour the plain output, --color=WHEN: auto (default: when standard\n"
                     "output is a terminal or FORCE_COLOR is set, and NO_COLOR is not),\n"
                     "always (--color alone) or never");
    color->type_name("")->trigger_on_parse()->each(
        [this](const std::string& value) { setColor(value); });
    addFlag(app, "--fix", "check: rewrite, in place, the names with exactly one suggestion",
            [this] { line.session.fix = true; });
    // How the fixes are made.
    addFlag(app, "--diff", "check: print the fixes as a unified diff and write nothing",
            [this] { line.session.diff = true; });
    addFlag(app, "--unsafe-fixes",
            "check: --fix and --diff also make the unsafe fixes (a file reference\n"
            "pointed at another file that exists)",
            [this] { line.session.unsafeFixes = true; });
    addFlag(app, "--fix-outside", "check: --fix also rewrites files outside the configuration tree",
            [this] { line.session.fixOutside = true; });
    addListingOptions(app);
    addPolicyOptions(app);
  }

  // Adds the options that choose which rules check reports, at which levels, and when it fails,
  // over what the project file says.
  void addPolicyOptions(CLI::App& app) {
    addText(app, "--select", "RULES",
            "check: report only these rules (codes or names, comma-separated);\n"
            "errors are always reported",
            [this](const std::string& value) { addRules("--select", value, line.policy.select); });
    addText(app, "--ignore", "RULES", "check: do not report these rules (codes or names)",
            [this](const std::string& value) { addRules("--ignore", value, line.policy.ignore); });
    addText(app, "--fail-on", "LEVEL",
            "check: exit with 1 for a finding at LEVEL or above: error (default),\n"
            "warning or note",
            [this](const std::string& value) { setFailOn(value); });
    addText(app, "--config", "FILE",
            "check: the project file (default: pmc-check.toml, looked\n"
            "for in the top-level file's folder and the folders above it)",
            [this](const std::string& value) { line.policy.configFile = value; });
    addFlag(app, "--no-config", "check: use no project file",
            [this] { line.policy.noConfig = true; });
    addFlag(app, "--no-inline-suppressions",
            "check: pmc-check comments suppress nothing, and are not checked",
            [this] { line.policy.noInlineSuppressions = true; });
    addText(app, "--baseline", "FILE",
            "check: leave out the findings that the baseline FILE holds, and report\n"
            "its entries that match none",
            [this](const std::string& value) { line.policy.baseline = value; });
    addText(app, "--write-baseline", "FILE",
            "check: record the findings that count in the baseline FILE",
            [this](const std::string& value) { line.policy.writeBaseline = value; });
  }

  // Adds the options that choose how much check prints, and what standard input stands for.
  void addListingOptions(CLI::App& app) {
    addFlag(app, "--quiet", "check: print only the problems, without the summary",
            [this] { line.quiet = true; });
    addFlag(app, "--statistics",
            "check: after the problems, a count per rule (plain and gcc formats)",
            [this] { line.statistics = true; });
    addText(app, "--stdin-filename", "PATH",
            "check -: the path of the top-level file that standard input holds\n"
            "(default: --top in the current folder)",
            [this](const std::string& value) { line.stdinFilename = value; });
    addFlag(app, "--changed",
            "check FILE...: the files changed; checks the tree of each, the nearest\n"
            "folder at or above it that holds --top, once per tree",
            [this] { line.changed = true; });
  }

  // check --changed: FILE and the words after it are the changed files. False, with the
  // reason, for standard input among them.
  bool readChangedFiles(std::optional<std::string> file, std::vector<std::string>& words,
                        std::string& error) {
    if (file) words.insert(words.begin(), *file);
    for (const std::string& word : words) {
      if (word == "-") {
        error = "check --changed takes the paths of files, not \"-\"";
        return false;
      }
    }
    line.changedFiles = std::move(words);
    words.clear();
    return true;
  }

  // The combinations of the check's options that cannot be met; false, with the reason.
  bool listingOptionsFit(std::string& error) const {
    const bool fromInput = line.checkFile && *line.checkFile == "-";
    const bool lines = !line.json && (line.checkFormat == CheckFormat::Plain ||
                                      line.checkFormat == CheckFormat::Gcc);
    if (line.statistics && !lines) {
      error = "--statistics needs the plain or gcc format";
    } else if (line.stdinFilename && !fromInput) {
      error = "--stdin-filename names what standard input holds, for \"check -\" only";
    } else if (line.changed &&
               (line.commandWords.empty() || line.commandWords.front() != "check")) {
      error = "--changed is an option of check: check --changed FILE...";
    } else if (fromInput && line.session.fix) {
      error = "--fix rewrites files, not standard input; give the file's path for \"check\"";
    } else if (line.changed && line.policy.writeBaseline) {
      error = "--write-baseline records the findings of one tree, not of --changed";
    } else if (line.policy.configFile && line.policy.noConfig) {
      error = "--config names a project file, which --no-config leaves out; give one of them";
    } else {
      return true;
    }
    return false;
  }

  // The first error that an option's value caused, or empty.
  const std::string& error() const { return firstError; }
  bool versionAsked() const { return version; }

 private:
  void addText(CLI::App& app, const std::string& name, const std::string& valueName,
               const std::string& help, std::function<void(const std::string&)> apply) {
    app.add_option_function<std::string>(name, std::move(apply), help)
        ->type_name(valueName)
        ->trigger_on_parse();
  }

  void addFlag(CLI::App& app, const std::string& name, const std::string& help,
               std::function<void()> apply) {
    app.add_flag_callback(name, std::move(apply), help)->disable_flag_override();
  }

  void fail(const std::string& text) {
    if (firstError.empty()) firstError = text;
  }

  void setTarget(const std::string& value) {
    if (value == "connected") {
      line.session.target = TargetState::Connected;
    } else if (value == "disconnected") {
      line.session.target = TargetState::Disconnected;
    } else if (value == "absent") {
      line.session.target = TargetState::Absent;
    } else {
      fail("--target must be connected, disconnected or absent, not '" + value + "'");
    }
  }

  void setHaltCapable(const std::string& value) {
    if (value != "yes" && value != "no") {
      fail("--halt-capable must be yes or no, not '" + value + "'");
      return;
    }
    line.session.haltCapable = value == "yes";
  }

  void setCpus(const std::string& value) {
    if (!qel::parseNumber(value, UINT64_MAX, line.session.cpus, false)) {
      fail("--cpus needs a decimal number, not '" + value + "'");
    }
  }

  // Reads NAME=VALUE, VALUE a 32-bit number in decimal or 0x-hex.
  void addRegister(const std::string& value) {
    const std::size_t equals = value.find('=');
    std::uint64_t number = 0;
    if (equals == 0 || equals == std::string::npos ||
        !qel::parseNumber(std::string_view(value).substr(equals + 1), 0xFFFFFFFFu, number)) {
      fail("--reg needs NAME=VALUE with a 32-bit decimal or 0x-hex value, not '" + value + "'");
      return;
    }
    line.session.registers.push_back({value.substr(0, equals), static_cast<std::uint32_t>(number)});
  }

  void setFormat(const std::string& value) {
    if (value == "plain") {
      line.checkFormat = CheckFormat::Plain;
    } else if (value == "gcc") {
      line.checkFormat = CheckFormat::Gcc;
    } else if (value == "sarif") {
      line.checkFormat = CheckFormat::Sarif;
    } else if (value == "json") {
      line.json = true;
    } else if (value == "github") {
      line.checkFormat = CheckFormat::Github;
    } else if (value == "checkstyle") {
      line.checkFormat = CheckFormat::Checkstyle;
    } else {
      fail("--format must be plain, gcc, sarif, json, github or checkstyle, not '" + value + "'");
    }
  }

  // Reads a comma-separated list of rules, by code or readable name, into `codes` as codes.
  void addRules(const std::string& option, const std::string& value,
                std::vector<std::string>& codes) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = value.find(',', start);
      std::string name = value.substr(start, comma - start);
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      const pmc_cfg_api::Rule* rule = findRuleByCodeOrName(name);
      if (name.empty()) {
        fail(option + " needs rules, codes or names parted by commas, not '" + value + "'");
        return;
      }
      if (rule == nullptr) {
        fail(option + ": unknown rule '" + name + "'" + pmc_harness::ruleSuggestion(name));
        return;
      }
      if (option == "--ignore" && rule->level == pmc_cfg_api::RuleLevel::error) {
        fail(option + ": " + rule->code +
             " stays an error: initialisation fails on its findings, so they are always reported");
        return;
      }
      codes.push_back(rule->code);
      if (comma == std::string::npos) return;
      start = comma + 1;
    }
  }

  void setFailOn(const std::string& value) {
    std::optional<pmc_cfg_api::RuleLevel> level;
    if (!readRuleLevel(value, level) || !level) {
      fail("--fail-on must be error, warning or note, not '" + value + "'");
      return;
    }
    line.policy.failOn = level;
  }

  void setColor(const std::string& value) {
    if (value == "auto") {
      line.color = ColorMode::Auto;
    } else if (value == "always") {
      line.color = ColorMode::Always;
    } else if (value == "never") {
      line.color = ColorMode::Never;
    } else {
      fail("--color must be always, never or auto, not '" + value + "'");
    }
  }

  CommandLine& line;
  std::string colorWhen;  // where CLI11 puts --color's value before setColor reads it
  bool version = false;
  std::string firstError;
};

// The head of each help text: how the command is called and what it does.
std::string usageOf(const std::string& command) {
  if (command == "check") {
    return R"(Usage: pmc-host [options] check [--format=FORMAT] [--color[=WHEN]] [--fix] [--quiet]
                [--statistics] [--stdin-filename PATH] [--select RULES] [--ignore RULES]
                [--fail-on=LEVEL] [--config FILE|--no-config] [--baseline FILE]
                [--write-baseline FILE] [FILE|-] [command [argument]]...
       pmc-host [options] check --changed [FILE]...

Checks the configuration files as init reads them and prints every problem with its file,
line and column, then runs the commands that follow. FILE is the top-level file by its path:
its folder becomes the collateral root unless --collateral-root or --config-dir is given,
which then find FILE as they find --top. Without FILE it is --top (trace_sources.xml) in the
current folder, unless --collateral-root, --config-dir or a --collateral-* level is given,
which then find --top. "-" reads the top-level file from standard input, as the file at
--stdin-filename's PATH (default: --top in the current folder); the other files are read from
disk. With --changed, every FILE is a file that changed, and the check runs once for each tree
that holds one: the nearest folder at or above the file that holds --top. No target is
needed. Every option of pmc-host may come after "check" as well (see pmc-host --help).

The project file pmc-check.toml, in the top-level file's folder or the nearest folder above it
that holds one, gives the rules' levels, the fail-on level, the baseline and the top-level file
that check opens without FILE; --select, --ignore, --fail-on and the other options below
override it (see docs/checks.md, "The project file").
)";
  }
  if (command == "lsp") {
    return R"(Usage: pmc-host [options] lsp

Serves the Language Server Protocol on standard input and output, which carry nothing but its
messages: the editor's open configuration files are checked as it holds them, and every
problem is published as a diagnostic. The plug-in's log lines and the server's own go to
standard error. The options of pmc-host (see pmc-host --help) build the session it checks
with. --stdio, which editors' clients add by convention, changes nothing: standard input and
output are the server's only channel.
)";
  }
  if (command == "help") {
    return R"(Usage: pmc-host help [COMMAND]

Prints the help of COMMAND (check, lsp or help), or without one that of pmc-host.
)";
  }
  return R"(Usage: pmc-host [options] [command [argument]]...
       pmc-host [options] --script FILE|-
       pmc-host [options] check [--format=FORMAT] [--color[=WHEN]] [--fix] [FILE|-]
       pmc-host [options] lsp
       pmc-host show [OPTIONS] [FILE]
       pmc-host diff [OPTIONS] OLD NEW
       pmc-host help [check|lsp]

Loads the PMC trace source configuration plug-in, gives it a simulated host and target, and runs
one session of commands. Without commands it runs "init" and then "sequence". "--" ends the
options. show prints what each trace step writes, diff compares two trees by it (see
show --help, diff --help).
)";
}

// CLI11's layout of the help texts, under a head of our own.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string /*name*/) const override {
    return usageOf(app->get_name());
  }
  std::string make_description(const CLI::App* /*app*/) const override { return ""; }
  // A flag with a value after '=' ("--color{always}" to CLI11) as "--color[=WHEN]".
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    const std::size_t brace = name.find('{');
    if (brace != std::string::npos) name = name.substr(0, brace) + "[=WHEN]";
    return name;
  }
};

bool isOptionLike(const std::string& argument) {
  return argument.size() >= 2 && argument[0] == '-';
}

// One line for a parse error of CLI11's, naming what it stopped at: for an option without its
// value or a flag given one, in the harness's own words.
std::string describe(const CLI::ParseError& error) {
  const std::string text = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // CLI11 says "--plugin: 1 required PATH missing" and "json was given a disallowed flag
    // override".
    const std::size_t colon = text.find(": ");
    if (colon != std::string::npos && text.find(" required ") != std::string::npos) {
      return "option " + text.substr(0, colon) + " needs a value";
    }
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos && text.find("flag override") != std::string::npos) {
      return "option --" + text.substr(0, blank) + " takes no value";
    }
  }
  return (text.empty() ? error.get_name() : text) + " (see --help)";
}
// Whether `word` may be check's FILE: anything but a command word, which ends check's part.
CLI::Validator notACommandWord() {
  return CLI::Validator(
      [](std::string& word) {
        return Command::isWord(word) ? std::string("a command word") : std::string();
      },
      "", "not a command word");
}

// The command line as CLI11 reads it: the options of pmc-host, then either the session's command
// words or one of the subcommands check, lsp and help.
class CommandLineParser {
 public:
  explicit CommandLineParser(CommandLine& line) : line(line), reader(line) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(27);
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // A word that starts with '/' is a path on every system (CLI11 would take it for an option
    // on Windows), as it always was; the subcommands inherit this.
    app.allow_windows_style_options(false);
    app.set_help_flag("-h,--help", "print this text (for a command: pmc-host COMMAND --help)");
    // From the first command word on, the rest goes to the session as it is.
    app.prefix_command();
    app.require_subcommand(0, 1);
    reader.addSessionOptions(app);

    check = app.add_subcommand("check", "check the configuration files; see check --help");
    check->set_help_flag("-h,--help", "print this text");
    reader.addCheckOptions(*check);
    // The options of pmc-host apply after "check" too, and the first word that is no FILE goes
    // back to the session's command words.
    check->fallthrough();
    check->allow_extras();  // only a "--" before FILE is left over
    check->validate_positionals();
    check->add_option("FILE", checkFile, "the top-level file (default: --top)")
        ->type_name("")
        ->check(notACommandWord());

    lsp = app.add_subcommand("lsp",
                             "the language server on standard input and output; see "
                             "lsp --help");
    lsp->set_help_flag("-h,--help", "print this text");
    lsp->add_flag("--stdio", "serve on standard input and output (as always)")
        ->disable_flag_override();
    lsp->fallthrough();

    help = app.add_subcommand("help", "print the help of a command: help check, help lsp");
    help->set_help_flag("-h,--help", "print this text");
    help->add_option("COMMAND", topic, "check, lsp or help")->type_name("");

    // Set last, since each subcommand starts with a copy of the footer its parent has.
    app.footer(
        "Commands (in a script: one a line, the rest of the line is the argument; blank lines\n"
        "and lines starting with '#' are skipped):\n" +
        Command::help() +
        "\nExit status: 0 when every command ran, 1 when a check found an error (or a\n"
        "finding at --fail-on's level, or could not check), 2 for a usage error or a plug-in\n"
        "that cannot be loaded.\n");
  }

  bool parse(int argc, const char* const* argv, std::string& error) {
    bool helpAsked = false;
    try {
      app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      helpAsked = true;
    } catch (const CLI::ParseError& failure) {
      error = describe(failure);
      return false;
    }
    if (!reader.error().empty()) {
      error = reader.error();
      return false;
    }
    std::vector<std::string> words = app.remaining(false);
    if (!words.empty() && words.front() == "--") {
      words.erase(words.begin());
    } else if (!words.empty() && isOptionLike(words.front())) {
      // Before the first command word only an option that none knows is left over.
      const std::string& word = words.front();
      error = "unknown option '" + word.substr(0, word.find('=')) + "' (see --help)";
      return false;
    }
    if (helpAsked) {
      line.action = CommandLine::Action::Help;
      line.helpText = app.help();
      return true;
    }
    if (help->parsed()) return readHelp(words, error);
    if (reader.versionAsked()) {
      line.action = CommandLine::Action::Version;
      return true;
    }
    return readCommands(std::move(words), error);
  }

 private:
  // help [COMMAND]: the help of the command, or of pmc-host, which explains the session's
  // commands too.
  bool readHelp(const std::vector<std::string>& words, std::string& error) {
    const std::vector<std::string> extra = help->remaining(false);
    if (!words.empty() || !extra.empty()) {
      error =
          "help takes one command; unexpected '" + (words.empty() ? extra : words).front() + "'";
      return false;
    }
    const CLI::App* subject = &app;
    if (topic == "check" || topic == "lsp" || topic == "help") {
      subject = app.get_subcommand(topic);
    } else if (!topic.empty() && !Command::isWord(topic)) {
      error = "help: unknown command '" + topic + "' (see --help)";
      return false;
    }
    line.action = CommandLine::Action::Help;
    line.helpText = subject->get_formatter()->make_help(subject, subject->get_name(),
                                                        CLI::AppFormatMode::Normal);
    return true;
  }

  // The session's command words, or the language server.
  bool readCommands(std::vector<std::string> words, std::string& error) {
    const bool checking = check->parsed();
    if (line.scriptPath && (checking || lsp->parsed() || !words.empty())) {
      const std::string first = checking ? "check" : lsp->parsed() ? "lsp" : words.front();
      error = "commands come from the script given with --script; unexpected '" + first + "'";
      return false;
    }
    if (lsp->parsed()) {
      if (!words.empty()) {
        error = "lsp takes no further commands; unexpected '" + words.front() + "'";
        return false;
      }
      line.action = CommandLine::Action::LanguageServer;
      return true;
    }
    if (checking && line.changed) {
      std::optional<std::string> file;
      if (check->count("FILE") != 0) file = checkFile;
      if (!reader.readChangedFiles(file, words, error)) return false;
      words.insert(words.begin(), "check");
    } else if (checking) {
      if (check->count("FILE") != 0) {
        if (!words.empty() && !Command::isWord(words.front())) {
          error = "check takes one top-level file; unexpected '" + words.front() + "'";
          return false;
        }
        line.checkFile = checkFile;
      }
      words.insert(words.begin(), "check");
    }
    line.commandWords = std::move(words);
    return reader.listingOptionsFit(error);
  }

  CommandLine& line;
  OptionReader reader;
  CLI::App app{"", "pmc-host"};
  CLI::App* check = nullptr;  // the subcommands, owned by `app`
  CLI::App* lsp = nullptr;
  CLI::App* help = nullptr;
  std::string checkFile;
  std::string topic;  // help's COMMAND
};
}  // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error) {
  CommandLineParser parser(line);
  return parser.parse(argc, argv, error);
}
}  // namespace pmc_harness

// show and diff: what each trace step writes, of one tree or compared between two.
namespace pmc_harness {
namespace {
constexpr int stepExitUsage = 2;

int stepFailure(const std::string& error) {
  std::fprintf(stderr, "pmc-host: %s\n", escapeControls(error).c_str());
  return stepExitUsage;
}

// Colour under the rules of check: as --color says, by default on a terminal without NO_COLOR.
bool stepColor(ColorMode mode) {
  if (mode != ColorMode::Auto) return mode == ColorMode::Always;
  const char* const noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') return false;
#if defined(_WIN32)
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

// The top-level file of a tree named by a file or by a folder holding trace_sources.xml.
std::string topLevelFileOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path named = pmc_cfg_api::pathOfNarrow(path);
  if (std::filesystem::is_directory(named, error)) {
    return pmc_cfg_api::narrowOfPath(named / "trace_sources.xml");
  }
  return path;
}

// The writes of the tree at `file` (empty: the session's default files).
bool treeWrites(SessionOptions options, const std::string& pluginPath, const std::string& file,
                const StepFilter& filter, TreeWrites& writes, std::string& error) {
  if (!file.empty()) {
    std::error_code missing;
    if (!std::filesystem::exists(pmc_cfg_api::pathOfNarrow(file), missing)) {
      error = "no such file: '" + file + "'";
      return false;
    }
    useTopLevelPath(options, file);
  }
  PluginLoader loader;
  EntryPoints entryPoints;
  if (!loader.load(pluginPath, entryPoints, error)) return false;
  const bool ok = computeStepWrites(options, entryPoints, filter, writes, error);
  loader.close();
  // The reason of a failed initialisation names its file already.
  if (!ok && !file.empty() && error.find(": error: ") == std::string::npos) {
    error = file + ": " + error;
  }
  return ok;
}

class StepCommandLine {
 public:
  int run(int argc, const char* const* argv) {
    CLI::App app{"", "pmc-host"};
    app.allow_windows_style_options(false);  // "/x" is a path, as for the other commands
    app.set_help_flag("-h,--help", "print this text");
    app.require_subcommand(1, 1);
    std::string pluginPath, format = "plain", colorWhen = "auto", source;
    std::vector<std::string> files;
    int kind = -1;
    std::vector<std::string> registers;
    app.add_option("--plugin", pluginPath, "the plug-in library (default: beside the harness)")
        ->type_name("PATH");
    app.add_option("--reg", registers, "start value of a target register; repeatable")
        ->type_name("NAME=VALUE");

    CLI::App* show =
        app.add_subcommand("show", "what each step of each source writes, with bit-field pictures");
    show->description(
        "Prints what each trace step writes for every source of the tree of FILE (the top-level\n"
        "file, or a folder holding trace_sources.xml), each register write with its fields\n"
        "decoded and as a bit-field picture. See docs/show.md.");
    show->add_option("--format", format, "plain (default), json, wavedrom or html")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"plain", "json", "wavedrom", "html"}));
    show->add_option("--color", colorWhen, "auto (default), always (--color alone) or never")
        ->type_name("WHEN")
        ->expected(0, 1)
        ->default_str("always")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    show->add_option("--source", source, "only the source of that name")->type_name("NAME");
    show->add_option("--kind", kind, "only that trace kind: 0 Start, 1 Stop, 2 Perf")
        ->type_name("N")
        ->check(CLI::Range(0, 2));
    show->add_option("FILE", files, "the top-level file (default: as the session finds it)")
        ->type_name("")
        ->expected(0, 1);
    show->fallthrough();

    CLI::App* diff = app.add_subcommand(
        "diff", "compare what the steps of two trees write; exit 0 same, 1 differ, 2 trouble");
    diff->description(
        "Compares two trees (top-level files, or folders holding trace_sources.xml) by what\n"
        "their steps write. Exit status: 0 the same, 1 they differ, 2 a usage error or a tree\n"
        "that cannot be read. See docs/show.md.");
    diff->add_option("--format", format, "plain (default), json or gcc")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"plain", "json", "gcc"}));
    diff->add_option("OLD NEW", files, "top-level files, or folders holding trace_sources.xml")
        ->type_name("")
        ->expected(2)
        ->required();
    diff->fallthrough();
    try {
      app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      const CLI::App* subject = show->parsed() ? show : diff->parsed() ? diff : &app;
      std::fputs(subject->help().c_str(), stdout);
      return 0;
    } catch (const CLI::ParseError& failure) {
      if (diff->parsed() && (dynamic_cast<const CLI::ArgumentMismatch*>(&failure) != nullptr ||
                             dynamic_cast<const CLI::RequiredError*>(&failure) != nullptr)) {
        return stepFailure("diff needs two trees, OLD and NEW (see pmc-host diff --help)");
      }
      return stepFailure(describe(failure));
    }

    SessionOptions options;
    for (const std::string& text : registers) {
      const std::size_t equals = text.find('=');
      std::uint64_t number = 0;
      if (equals == 0 || equals == std::string::npos ||
          !qel::parseNumber(std::string_view(text).substr(equals + 1), 0xFFFFFFFFu, number)) {
        return stepFailure("--reg needs NAME=VALUE with a 32-bit decimal or 0x-hex value, not '" +
                           text + "'");
      }
      options.registers.push_back({text.substr(0, equals), static_cast<std::uint32_t>(number)});
    }
    if (pluginPath.empty()) pluginPath = PluginLoader::defaultPluginPath();
    std::string error;
    if (show->parsed()) {
      StepFilter filter;
      if (!source.empty()) filter.source = source;
      if (kind >= 0) filter.kind = kind;
      TreeWrites writes;
      const std::string file = files.empty() ? std::string() : topLevelFileOf(files.front());
      if (!treeWrites(options, pluginPath, file, filter, writes, error)) return stepFailure(error);
      if (filter.source && writes.steps.empty()) {
        return stepFailure("show: no source named '" + *filter.source + "'");
      }
      std::string text;
      if (format == "json") {
        text = showJson(writes);
      } else if (format == "wavedrom") {
        text = wavedromJson(writes);
      } else if (format == "html") {
        text = showHtml(writes);
      } else {
        const ColorMode color = colorWhen == "always"  ? ColorMode::Always
                                : colorWhen == "never" ? ColorMode::Never
                                                       : ColorMode::Auto;
        text = showText(writes, stepColor(color));
      }
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    // The files of the new tree are named only where a change is placed at one of them.
    StepFilter filter;
    filter.withFiles = false;
    TreeWrites before, after;
    if (!treeWrites(options, pluginPath, topLevelFileOf(files[0]), filter, before, error) ||
        !treeWrites(options, pluginPath, topLevelFileOf(files[1]), filter, after, error)) {
      return stepFailure(error);
    }
    std::vector<StepChange> changes = diffStepWrites(before, after);
    if (!changes.empty() && format != "plain") {
      filter.withFiles = true;
      if (!treeWrites(options, pluginPath, topLevelFileOf(files[1]), filter, after, error)) {
        return stepFailure(error);
      }
      changes = diffStepWrites(before, after);
    }
    const std::string text = format == "json"  ? diffJson(changes)
                             : format == "gcc" ? diffGcc(changes)
                                               : diffText(changes);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return changes.empty() ? 0 : 1;
  }
};
}  // namespace

bool isStepCommand(int argc, const char* const* argv) {
  if (argc < 2) return false;
  const std::string first = argv[1];
  return first == "show" || first == "diff";
}

int runStepCommand(int argc, const char* const* argv) {
  StepCommandLine line;
  return line.run(argc, argv);
}
}  // namespace pmc_harness
