#include "tools/pmc_host/cli.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/number_text.h"
#include "tools/host_sim/command.h"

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
    addText(app, "--top", "NAME", "top-level file (default: trace_sources.xml)",
            [&session](const std::string& value) { session.topFile = value; });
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
            "lines), sarif (one SARIF 2.1.0 log) or json (as --json)",
            [this](const std::string& value) { setFormat(value); });
    // A flag whose value, if any, follows '=': "--color" alone is "--color=always", and the next
    // argument is never taken as its value.
    CLI::Option* color =
        app.add_flag("--color{always}", colorWhen,
                     "colour the plain output, --color=WHEN: auto (default: when standard\n"
                     "output is a terminal and NO_COLOR is not set), always (--color\n"
                     "alone) or never");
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
    } else {
      fail("--format must be plain, gcc, sarif or json, not '" + value + "'");
    }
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
    return R"(Usage: pmc-host [options] check [--format=FORMAT] [--color[=WHEN]] [--fix] [FILE]
                [command [argument]]...

Checks the configuration files as init reads them and prints every problem with its file,
line and column, then runs the commands that follow. FILE is the top-level file by its path:
its folder becomes the collateral root unless --collateral-root or --config-dir is given,
which then find FILE as they find --top. No target is needed. Every option of pmc-host may
come after "check" as well (see pmc-host --help).
)";
  }
  if (command == "lsp") {
    return R"(Usage: pmc-host [options] lsp

Serves the Language Server Protocol on standard input and output, which carry nothing but its
messages: the editor's open configuration files are checked as it holds them, and every
problem is published as a diagnostic. The plug-in's log lines and the server's own go to
standard error. The options of pmc-host (see pmc-host --help) build the session it checks
with.
)";
  }
  if (command == "help") {
    return R"(Usage: pmc-host help [COMMAND]

Prints the help of COMMAND (check, lsp or help), or without one that of pmc-host.
)";
  }
  return R"(Usage: pmc-host [options] [command [argument]]...
       pmc-host [options] --script FILE|-
       pmc-host [options] check [--format=FORMAT] [--color[=WHEN]] [--fix] [FILE]
       pmc-host [options] lsp
       pmc-host help [check|lsp]

Loads the PMC trace source configuration plug-in, gives it a simulated host and target, and runs
one session of commands. Without commands it runs "init" and then "sequence". "--" ends the
options.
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
    lsp->fallthrough();

    help = app.add_subcommand("help", "print the help of a command: help check, help lsp");
    help->set_help_flag("-h,--help", "print this text");
    help->add_option("COMMAND", topic, "check, lsp or help")->type_name("");

    // Set last, since each subcommand starts with a copy of the footer its parent has.
    app.footer(
        "Commands (in a script: one a line, the rest of the line is the argument; blank lines\n"
        "and lines starting with '#' are skipped):\n" +
        Command::help() +
        "\nExit status: 0 when every command ran, 1 when a check found an error (or could\n"
        "not check), 2 for a usage error or a plug-in that cannot be loaded.\n");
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
    if (checking) {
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
    return true;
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
