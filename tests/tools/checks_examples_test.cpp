// Runs every wrong example of the page of the check's rules (docs/checks.md) with the built
// harness and holds what it prints against what the page shows. An example is the files named in
// its code blocks (```xml title="pmc.xml"), put into an empty folder beside the files that the
// page's introduction names the same way for all of them, and the text block after them: the
// lines that `pmc-host --format=gcc check top.xml` prints there (or the command of its first line,
// "$ pmc-host ..."), with the folder's path left out, as the page says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace {
// A code block of the page: its language, the file it names (title="..."), its lines.
struct CodeBlock {
  std::string language;
  std::string title;
  std::string text;
  int line = 0;  // of its opening fence
};

// A part of the page: the introduction (code empty), or an entry under "## CODE Name".
struct PagePart {
  std::string code;
  int line = 0;
  std::vector<CodeBlock> blocks;
};

// The parts of the page in order; any lines between a heading and the blocks are prose to it.
std::vector<PagePart> readParts(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "cannot open " << path;
  std::vector<PagePart> parts(1);
  CodeBlock* block = nullptr;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (block != nullptr) {
      if (line.compare(0, 3, "```") == 0) {
        block = nullptr;
      } else {
        block->text += line + '\n';
      }
      continue;
    }
    if (line.compare(0, 3, "```") == 0) {
      CodeBlock opened;
      opened.line = number;
      const std::string info = line.substr(3);
      opened.language = info.substr(0, info.find(' '));
      const std::size_t title = info.find("title=\"");
      if (title != std::string::npos) {
        const std::size_t start = title + 7;
        opened.title = info.substr(start, info.find('"', start) - start);
      }
      parts.back().blocks.push_back(opened);
      block = &parts.back().blocks.back();
    } else if (line.compare(0, 3, "## ") == 0) {
      PagePart entry;
      entry.line = number;
      entry.code = line.substr(3, line.find(' ', 3) - 3);
      parts.push_back(entry);
    }
  }
  return parts;
}

// An entry's wrong example: the files it names, the harness's arguments, the lines it prints.
struct Example {
  std::map<std::string, std::string> files;
  std::string arguments = "--format=gcc check top.xml";
  std::vector<std::string> lines;
  bool found = false;  // a text block that shows the output follows
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The entry's example: the named files before its first text block, and that block.
Example exampleOf(const PagePart& entry) {
  Example example;
  for (const CodeBlock& block : entry.blocks) {
    if (block.language == "text") {
      example.lines = linesOf(block.text);
      const std::string prompt = "$ pmc-host ";
      if (!example.lines.empty() && example.lines.front().compare(0, prompt.size(), prompt) == 0) {
        example.arguments = example.lines.front().substr(prompt.size());
        example.lines.erase(example.lines.begin());
      }
      example.found = true;
      break;
    }
    if (!block.title.empty()) example.files[block.title] = block.text;
  }
  return example;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The value of option `name` among `arguments`, or empty.
std::string optionValue(const std::string& arguments, const std::string& name) {
  const std::size_t at = arguments.find(name + " ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 1;
  return arguments.substr(start, arguments.find(' ', start) - start);
}

// `arguments` with the value of option `name` replaced by `value`.
std::string withOption(const std::string& arguments, const std::string& name,
                       const std::string& value) {
  const std::size_t start = arguments.find(name + " ") + name.size() + 1;
  const std::size_t end = arguments.find(' ', start);
  return arguments.substr(0, start) + value +
         (end == std::string::npos ? std::string() : arguments.substr(end));
}

// Runs `example` in a folder of its own, its files over the page's common ones, and answers
// the lines it prints with the path to the folder left out wherever a path holds it; the summary
// line at the end only when the page shows one. Nothing when the example cannot run here: a
// configuration directory is named from the harness's folder, which on Windows may lie on
// another drive than the temporary folder.
std::optional<std::vector<std::string>> run(const Example& example,
                                            const std::map<std::string, std::string>& common) {
  namespace fs = std::filesystem;
  pmc_test::TempDir dir;
  std::string arguments = example.arguments;
  std::map<std::string, std::string> files = common;
  for (const auto& [name, text] : example.files) files[name] = text;
  for (const auto& [name, text] : files) EXPECT_FALSE(dir.write(name, text).empty()) << name;
  // A --plugin of the example is a plug-in of a version without the check.
  const std::string plugin = optionValue(example.arguments, "--plugin");
  if (!plugin.empty()) {
    std::error_code error;
    fs::create_directories((dir.path() / plugin).parent_path(), error);
    fs::copy_file(PMC_NO_CHECK_PLUGIN, dir.path() / plugin, error);
    EXPECT_FALSE(error) << error.message();
  }
  // A --config-dir is relative to the parent of the harness's folder, so the example's folder is
  // named from there.
  const std::string configDir = optionValue(arguments, "--config-dir");
  if (!configDir.empty()) {
    std::error_code error;
    const fs::path base = fs::weakly_canonical(fs::path(PMC_HOST_EXE), error).parent_path();
    const fs::path configFolder = fs::weakly_canonical(dir.path() / configDir, error);
    const fs::path fromBase = configFolder.lexically_relative(base.parent_path());
    if (fromBase.empty()) return std::nullopt;
    arguments = withOption(arguments, "--config-dir", quoted(fromBase.string()));
  }
  const std::string folder = dir.path().string();
  const std::string errors = (dir.path() / "errors.txt").string();
#if defined(_WIN32)
  const std::string command = "cd /d " + quoted(folder) +
                              " && set \"TRACE_SRC_CFG_API_DEBUG_PMC=\" && set "
                              "\"TRACE_SRC_DEBUG_PMC=\" && ";
#else
  const std::string command =
      "cd " + quoted(folder) + " && env -u TRACE_SRC_CFG_API_DEBUG_PMC -u TRACE_SRC_DEBUG_PMC ";
#endif
  const pmc_test::ShellRun ran = pmc_test::runShellCommand(
      command + quoted(PMC_HOST_EXE) + " " + arguments + " 2>" + quoted(errors), errors);
  EXPECT_TRUE(ran.started);
  // Whatever leads to the folder in a path (absolute, or from the harness's folder) goes.
  const std::regex toFolder("[^\\s\"]*" + dir.path().filename().string() + "[/\\\\]");
  std::vector<std::string> lines = linesOf(std::regex_replace(ran.out, toFolder, ""));
#if defined(_WIN32)
  // The page writes a file's path with '/', which Windows joins to its folder with '\'.
  for (std::string& line : lines) {
    const std::size_t place = line.find(": ");
    std::replace(line.begin(), line.begin() + (place == std::string::npos ? 0 : place), '\\', '/');
  }
#endif
  const auto isSummary = [](const std::vector<std::string>& of) {
    return !of.empty() && of.back().compare(0, 6, "check ") == 0;
  };
  if (isSummary(lines) && !isSummary(example.lines)) lines.pop_back();
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

TEST(ChecksExamplesTest, EveryWrongExamplePrintsWhatThePageShows) {
  const std::vector<PagePart> parts = readParts(PMC_CHECKS_PAGE);
  ASSERT_GT(parts.size(), 1u) << "the page has no entries";
  std::map<std::string, std::string> common;
  for (const CodeBlock& block : parts.front().blocks) {
    if (!block.title.empty()) common[block.title] = block.text;
  }
  EXPECT_EQ(common.count("top.xml"), 1u) << "the introduction names no top.xml";
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const PagePart& entry = parts[i];
    if (entry.code.compare(0, 3, "PMC") != 0) continue;  // a section of prose, no rule's entry
    SCOPED_TRACE(entry.code + ", page line " + std::to_string(entry.line));
    const Example example = exampleOf(entry);
    ASSERT_TRUE(example.found) << "no text block shows what the example prints";
    const std::optional<std::vector<std::string>> printed = run(example, common);
#if !defined(_WIN32)
    EXPECT_TRUE(printed.has_value()) << "every example runs here";
#endif
    if (printed) {
      EXPECT_EQ(joined(*printed), joined(example.lines));
    }
  }
}
}  // namespace
