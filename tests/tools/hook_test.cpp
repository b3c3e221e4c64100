// Runs the hooks that configuration repositories use (.pre-commit-hooks.yaml) as pre-commit runs
// them: the entry, the args and, for a hook that passes file names, the changed files, in the
// repository's top folder, with the built harness in place of the pmc-host on the PATH. The
// repository holds copies of the bundled examples, clean or with faults written into them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace {
const std::string sourceDir = PMC_TEST_SOURCE_DIR;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "cannot open " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A hook of the file, as far as running it needs: its id, entry and args. The file keeps to plain
// YAML for them: "- id: ID" starts a hook, then "key: value" and a flow list "args: [a, b]".
struct Hook {
  std::string id;
  std::string entry;
  std::vector<std::string> args;
  std::string language;
  std::string passFilenames;
};

std::vector<Hook> readHooks(const std::string& path) {
  std::vector<Hook> hooks;
  std::istringstream lines(readFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    if (text.compare(0, 2, "- ") == 0) {
      text = trimmed(text.substr(2));
      hooks.emplace_back();
    }
    if (hooks.empty()) {
      ADD_FAILURE() << "a line before the first hook: " << line;
      continue;
    }
    Hook& hook = hooks.back();
    const std::size_t colon = text.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = text.substr(0, colon);
    const std::string value = trimmed(text.substr(colon + 2));
    if (key == "id") hook.id = value;
    if (key == "entry") hook.entry = value;
    if (key == "language") hook.language = value;
    if (key == "pass_filenames") hook.passFilenames = value;
    if (key == "args") {
      EXPECT_TRUE(value.size() >= 2 && value.front() == '[' && value.back() == ']') << line;
      std::istringstream items(value.substr(1, value.size() - 2));
      std::string item;
      while (std::getline(items, item, ',')) {
        if (!trimmed(item).empty()) hook.args.push_back(trimmed(item));
      }
    }
  }
  return hooks;
}

const std::string hookFile = sourceDir + "/.pre-commit-hooks.yaml";

// The hook of the file with that id.
Hook hookOf(const std::string& id) {
  for (const Hook& hook : readHooks(hookFile)) {
    if (hook.id == id) return hook;
  }
  ADD_FAILURE() << "no hook " << id << " in " << hookFile;
  return {};
}

// The hook's command line with the built harness for "pmc-host", run in `folder`, with `files`
// after the args as pre-commit passes them.
pmc_test::ShellRun runHook(const Hook& hook, const std::string& folder,
                           const std::vector<std::string>& files = {}) {
  const std::string program = "pmc-host";
  EXPECT_EQ(hook.entry.compare(0, program.size() + 1, program + " "), 0) << hook.entry;
  std::string command = quoted(PMC_HOST_EXE) + hook.entry.substr(program.size());
  for (const std::string& argument : hook.args) command += " " + quoted(argument);
  for (const std::string& file : files) command += " " + quoted(file);
  pmc_test::TempDir scratch;
  const std::string errorPath = (scratch.path() / "stderr.txt").string();
#if defined(_WIN32)
  command = "cd /d " + quoted(folder) + " && set \"TRACE_SRC_CFG_API_DEBUG_PMC=\" && " +
            "set \"TRACE_SRC_DEBUG_PMC=\" && " + command;
#else
  command = "cd " + quoted(folder) +
            " && env -u TRACE_SRC_CFG_API_DEBUG_PMC -u TRACE_SRC_DEBUG_PMC " + command;
#endif
  pmc_test::ShellRun run =
      pmc_test::runShellCommand(command + " 2>" + quoted(errorPath), errorPath);
  if (!run.started) ADD_FAILURE() << "cannot run " << command;
  return run;
}

std::vector<std::string> outputLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  std::string line;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// What pre-commit needs of the hooks to run them as docs/authoring.md tells configuration
// repositories.
TEST(PreCommitHookTest, RunsTheCheckOnceOnTheTopLevelFile) {
  const Hook hook = hookOf("pmc-check");
  EXPECT_EQ(hook.id, "pmc-check");
  EXPECT_EQ(hook.entry, "pmc-host check --format=gcc");
  EXPECT_EQ(hook.language, "system");
  EXPECT_EQ(hook.passFilenames, "false");
  EXPECT_EQ(hook.args, std::vector<std::string>{"trace_sources.xml"});
}

TEST(PreCommitHookTest, TheChangedFilesHookIsHandedTheFilesThatChanged) {
  const Hook hook = hookOf("pmc-check-changed");
  EXPECT_EQ(hook.entry, "pmc-host check --format=gcc --changed");
  EXPECT_EQ(hook.language, "system");
  EXPECT_EQ(hook.passFilenames, "true");
  EXPECT_EQ(hook.args, std::vector<std::string>{});
}

// A line of the hook's output: a problem's line starts with `text` (its file's path from the
// repository's top folder, as compilers print it) and ends with its rule; a line without a rule
// is `text` itself.
struct ExpectedLine {
  const char* text;
  const char* rule;
};

TEST(PreCommitHookTest, PassesACleanRepositoryAndFailsOneWithAnError) {
  struct Edit {
    const char* file;
    const char* from;
    const char* to;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    int status;
    std::vector<ExpectedLine> lines;
  };
  const Case cases[] = {
      {"clean", {}, 0, {{"check     ok: 2 sources, 0 errors, 0 warnings", nullptr}}},
      {"warnings only",
       {{"pmc_register.xml", "rmw_mask=\"0x00000002\"", "rmw_msk=\"0x00000002\""}},
       0,
       {{"pmc_register.xml:10:63: warning: attribute \"rmw_msk\" of \"register\" is ignored",
         "PMC702"},
        {"check     ok: 2 sources, 0 errors, 1 warning", nullptr}}},
      {"an error",
       {{"pmc_register.xml", "rmw_mask=\"0x00000002\"", "rmw_msk=\"0x00000002\""},
        {"pmc_script.xml", "name=\"pmc_trace.py\"", "name=\"pmc_tarce.py\""}},
       1,
       {{"pmc_register.xml:10:63: warning: attribute \"rmw_msk\" of \"register\" is ignored",
         "PMC702"},
        {"pmc_script.xml:4:17: error: script \"pmc_tarce.py\" not found", "PMC503"},
        {"check     FAILED: 2 sources, 1 error, 1 warning", nullptr}}},
  };
  const Hook hook = hookOf("pmc-check");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pmc_test::TempDir repository("pmc_hook_");
    for (const char* name :
         {"trace_sources.xml", "pmc_register.xml", "pmc_script.xml", "pmc_trace.py"}) {
      std::string text = readFile(sourceDir + "/examples/" + name);
      for (const Edit& edit : c.edits) {
        if (std::string(edit.file) != name) continue;
        const std::size_t at = text.find(edit.from);
        ASSERT_NE(at, std::string::npos) << name << " has no " << edit.from;
        text.replace(at, std::string(edit.from).size(), edit.to);
      }
      ASSERT_FALSE(repository.write(name, text).empty());
    }
    const pmc_test::ShellRun run = runHook(hook, repository.path().string());
    EXPECT_EQ(run.status, c.status) << run.out << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> lines = outputLines(run.out);
    ASSERT_EQ(lines.size(), c.lines.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const ExpectedLine& expected = c.lines[i];
      if (expected.rule == nullptr) {
        EXPECT_EQ(line, expected.text);
        continue;
      }
      const std::string end = std::string(" [") + expected.rule + "]";
      EXPECT_EQ(line.rfind(expected.text, 0), 0u) << line;
      EXPECT_TRUE(line.size() > end.size() &&
                  line.compare(line.size() - end.size(), end.size(), end) == 0)
          << line;
    }
  }
}

// A repository of two trees, "clean" and "broken" (a script misspelt), and a file in neither: the
// hook checks the tree of each changed file, once, in the order the files come, and nothing for a
// file that no tree holds.
TEST(PreCommitHookTest, TheChangedFilesHookChecksEachChangedTreeOnce) {
  pmc_test::TempDir repository("pmc_hook_");
  for (const char* tree : {"clean", "broken"}) {
    for (const char* name :
         {"trace_sources.xml", "pmc_register.xml", "pmc_script.xml", "pmc_trace.py"}) {
      std::string text = readFile(sourceDir + "/examples/" + name);
      const std::string from = "name=\"pmc_trace.py\"";
      if (std::string(tree) == "broken" && text.find(from) != std::string::npos) {
        text.replace(text.find(from), from.size(), "name=\"pmc_tarce.py\"");
      }
      ASSERT_FALSE(repository.write(std::string(tree) + "/" + name, text).empty());
    }
  }
  ASSERT_FALSE(repository.write("docs/notes.xml", "<notes/>\n").empty());
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int status;
    std::vector<std::string> lines;
  };
  const std::string clean = "check     ok: 2 sources, 0 errors, 0 warnings";
  // The path from the top folder, with the system's separator.
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  const std::string broken = std::string("broken") + separator +
                             "pmc_script.xml:4:17: error: script \"pmc_tarce.py\" not found";
  const Case cases[] = {
      {"a file of the clean tree", {"clean/pmc_trace.py"}, 0, {clean}},
      {"two files of one tree: one check",
       {"broken/pmc_script.xml", "broken/trace_sources.xml"},
       1,
       {broken, "check     FAILED: 2 sources, 1 error, 0 warnings"}},
      {"both trees, in the order of their files",
       {"clean/pmc_register.xml", "docs/notes.xml", "broken/pmc_trace.py"},
       1,
       {clean, broken, "check     FAILED: 2 sources, 1 error, 0 warnings"}},
      {"a file of no tree", {"docs/notes.xml"}, 0, {}},
  };
  const Hook hook = hookOf("pmc-check-changed");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pmc_test::ShellRun run = runHook(hook, repository.path().string(), c.files);
    EXPECT_EQ(run.status, c.status) << run.out << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> lines = outputLines(run.out);
    ASSERT_EQ(lines.size(), c.lines.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
    }
  }
}
}  // namespace
