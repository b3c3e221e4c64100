// Holds the page of the check's rules (docs/checks.md) against the harness's table of rules and
// the codes the plug-in can report: an entry for every rule, in the table's order, with the
// table's name, level, summary and help, and a rule for every kind of problem.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "config/diagnostic.h"
#include "tools/check/check_rules.h"

namespace {
using pmc_cfg_api::config::DiagnosticKind;
using pmc_harness::CheckRule;

// One entry of the page: its heading "## CODE Name", its first paragraph "**Error.** SUMMARY" (or
// "**Warning.**") and its second, the help, each paragraph's lines joined by one blank.
struct PageEntry {
  std::string code;
  std::string name;
  std::string level;  // "Error" or "Warning", or what else the paragraph starts with
  std::string summary;
  std::string help;
  int line = 0;  // of the heading
};

// The text as Markdown shows it: a backslash before ASCII punctuation stands for that character.
std::string shown(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() &&
        std::ispunct(static_cast<unsigned char>(text[i + 1])) != 0) {
      ++i;
    }
    plain += text[i];
  }
  return plain;
}

// The entries of the page, in its order; a heading of the second level opens each one.
std::vector<PageEntry> readPage(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "cannot open " << path;
  std::vector<PageEntry> entries;
  std::vector<std::string> paragraphs;  // of the current entry, up to its first code block
  bool inCode = false;
  const auto close = [&] {
    if (entries.empty()) return;
    PageEntry& entry = entries.back();
    const std::string& first = paragraphs.size() > 0 ? paragraphs[0] : std::string();
    const std::size_t levelEnd = first.find(".** ");
    if (first.compare(0, 2, "**") == 0 && levelEnd != std::string::npos) {
      entry.level = first.substr(2, levelEnd - 2);
      entry.summary = shown(first.substr(levelEnd + 4));
    }
    if (paragraphs.size() > 1) entry.help = shown(paragraphs[1]);
  };
  std::string line;
  bool newParagraph = true;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 3, "```") == 0) inCode = !inCode;
    if (inCode || line.compare(0, 3, "```") == 0) {
      newParagraph = true;
      continue;
    }
    if (line.compare(0, 3, "## ") == 0) {
      close();
      paragraphs.clear();
      PageEntry entry;
      entry.line = number;
      const std::string heading = line.substr(3);
      const std::size_t blank = heading.find(' ');
      entry.code = heading.substr(0, blank);
      if (blank != std::string::npos) entry.name = heading.substr(blank + 1);
      entries.push_back(entry);
      newParagraph = true;
      continue;
    }
    if (line.empty()) {
      newParagraph = true;
    } else if (newParagraph) {
      paragraphs.push_back(line);
      newParagraph = false;
    } else {
      paragraphs.back() += " " + line;
    }
  }
  close();
  return entries;
}

std::vector<CheckRule> tableRules() {
  return std::vector<CheckRule>(pmc_harness::checkRules(),
                                pmc_harness::checkRules() + pmc_harness::checkRuleCount());
}

// Every kind of problem the plug-in's reader can find.
std::vector<DiagnosticKind> diagnosticKinds() {
  std::vector<DiagnosticKind> kinds;
  for (int kind = static_cast<int>(DiagnosticKind::fileNotFound);
       kind <= static_cast<int>(DiagnosticKind::nulInValue); ++kind) {
    kinds.push_back(static_cast<DiagnosticKind>(kind));
  }
  return kinds;
}

TEST(ChecksPageTest, HasAnEntryPerRuleInTheTablesOrderWithItsTexts) {
  const std::vector<PageEntry> entries = readPage(PMC_CHECKS_PAGE);
  const std::vector<CheckRule> rules = tableRules();
  std::set<std::string> tableCodes;
  for (const CheckRule& rule : rules) tableCodes.insert(rule.code);
  for (const PageEntry& entry : entries) {
    EXPECT_EQ(tableCodes.count(entry.code), 1u)
        << "line " << entry.line << ": the page has an entry for " << entry.code
        << ", which is no rule of the table";
  }
  std::set<std::string> pageCodes;
  for (const PageEntry& entry : entries) pageCodes.insert(entry.code);
  for (const CheckRule& rule : rules) {
    EXPECT_EQ(pageCodes.count(rule.code), 1u) << "the page has no entry for " << rule.code;
  }

  ASSERT_EQ(entries.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const CheckRule& rule = rules[i];
    const PageEntry& entry = entries[i];
    SCOPED_TRACE(std::string(rule.code) + ", page line " + std::to_string(entry.line));
    EXPECT_EQ(entry.code, rule.code);
    EXPECT_EQ(entry.name, rule.name);
    EXPECT_EQ(entry.level, rule.error ? "Error" : "Warning");
    EXPECT_EQ(entry.summary, rule.summary);
    EXPECT_EQ(entry.help, rule.help);
  }
}

TEST(ChecksPageTest, TableListsItsCodesOnceInOrder) {
  const std::vector<CheckRule> rules = tableRules();
  ASSERT_FALSE(rules.empty());
  for (std::size_t i = 1; i < rules.size(); ++i) {
    EXPECT_LT(std::string(rules[i - 1].code), std::string(rules[i].code));
  }
}

// The plug-in can report exactly the table's codes but the harness's own, each at the level the
// table gives it.
TEST(ChecksPageTest, TableHoldsEveryCodeOfThePluginAtItsLevel) {
  std::set<std::string> reported;
  for (const DiagnosticKind kind : diagnosticKinds()) {
    const std::string code = pmc_cfg_api::config::ruleCode(kind);
    SCOPED_TRACE(code);
    EXPECT_TRUE(reported.insert(code).second) << "two kinds share the code";
    const CheckRule* rule = pmc_harness::findCheckRule(code);
    ASSERT_NE(rule, nullptr) << "the table has no rule for a code the plug-in reports";
    EXPECT_EQ(rule->error, pmc_cfg_api::config::isError(kind));
  }
  std::set<std::string> expected;
  for (const CheckRule& rule : tableRules()) expected.insert(rule.code);
  ASSERT_EQ(expected.erase(pmc_harness::checkUnavailableRule), 1u);
  EXPECT_EQ(reported, expected);
}
}  // namespace
