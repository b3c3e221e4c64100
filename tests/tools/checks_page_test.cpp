// Holds the page of the check's rules (docs/checks.md) against the rule table (report/rules.inc)
// and the codes the plug-in can report: an entry for every row, in the table's order, with the
// row's name, readable name, level, summary, help (its settings named) and the report line of its
// example, and a row for every kind of problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "config/diagnostic.h"
#include "config/format.h"
#include "report/rules.h"
#include "tools/check/check_rules.h"

namespace {
using pmc_cfg_api::Rule;
using pmc_cfg_api::RuleKind;
using pmc_cfg_api::RuleLevel;
using pmc_harness::CheckRule;

// One entry of the page: its heading "## CODE Name", its first paragraph "**Error.** SUMMARY" (or
// "**Warning.**"), its second "Name: `readable-name`" and its third, the help, each paragraph's
// lines joined by one blank; and the lines of its text blocks, where its reports stand.
struct PageEntry {
  std::string code;
  std::string name;
  std::string level;  // "Error" or "Warning", or what else the paragraph starts with
  std::string summary;
  std::string readableName;  // empty when the second paragraph is not "Name: `...`"
  std::string help;
  std::vector<std::string> reported;  // the lines of its "```text" blocks
  int line = 0;                       // of the heading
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
  bool inText = false;  // in a code block of reports
  const auto close = [&] {
    if (entries.empty()) return;
    PageEntry& entry = entries.back();
    const std::string& first = paragraphs.size() > 0 ? paragraphs[0] : std::string();
    const std::size_t levelEnd = first.find(".** ");
    if (first.compare(0, 2, "**") == 0 && levelEnd != std::string::npos) {
      entry.level = first.substr(2, levelEnd - 2);
      entry.summary = shown(first.substr(levelEnd + 4));
    }
    const std::string second = paragraphs.size() > 1 ? paragraphs[1] : std::string();
    const std::string namePrefix = "Name: `";
    if (second.compare(0, namePrefix.size(), namePrefix) == 0 && second.back() == '`') {
      entry.readableName = second.substr(namePrefix.size(), second.size() - namePrefix.size() - 1);
    }
    if (paragraphs.size() > 2) entry.help = shown(paragraphs[2]);
  };
  std::string line;
  bool newParagraph = true;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 3, "```") == 0) {
      inCode = !inCode;
      inText = inCode && line == "```text";
      newParagraph = true;
      continue;
    }
    if (inCode) {
      if (inText && !entries.empty()) entries.back().reported.push_back(line);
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
      // A section of prose before the entries ("## Suppressions") is no rule's.
      if (entries.empty() && entry.code.compare(0, 3, "PMC") != 0) continue;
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

// Every kind of problem the plug-in's reader can find: every row's but the harness's own two.
std::vector<RuleKind> diagnosticKinds() {
  std::vector<RuleKind> kinds;
  for (const Rule& rule : pmc_cfg_api::ruleTable) {
    if (rule.kind != RuleKind::checkUnavailable && rule.kind != RuleKind::fixFailed) {
      kinds.push_back(rule.kind);
    }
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
    const pmc_cfg_api::RuleLevel level = rule.level;
    EXPECT_EQ(entry.level, level == pmc_cfg_api::RuleLevel::error     ? "Error"
                           : level == pmc_cfg_api::RuleLevel::warning ? "Warning"
                                                                      : "Note");
    EXPECT_EQ(entry.summary, rule.summary);
    EXPECT_EQ(entry.help, rule.help);
  }
}

// What the page shows of a row beyond the harness's texts: the readable name, and the line the
// check prints of the entry's wrong example, at the row's level and with its code.
TEST(ChecksPageTest, EachEntryShowsItsRowsReadableNameAndExample) {
  const std::vector<PageEntry> entries = readPage(PMC_CHECKS_PAGE);
  ASSERT_EQ(entries.size(), pmc_cfg_api::ruleCount);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Rule& rule = pmc_cfg_api::ruleTable[i];
    const PageEntry& entry = entries[i];
    SCOPED_TRACE(std::string(rule.code) + ", page line " + std::to_string(entry.line));
    EXPECT_EQ(entry.name, pmc_cfg_api::headingName(rule));
    EXPECT_EQ(entry.readableName, rule.name)
        << "the entry's second paragraph is \"Name: `" << rule.name << "`\"";
    EXPECT_EQ(entry.help, pmc_cfg_api::config::ruleHelp(rule));
    const std::string example = rule.example;
    EXPECT_EQ(std::count(entry.reported.begin(), entry.reported.end(), example), 1)
        << "the entry's reports do not show the row's example: " << example;
    const std::string level = std::string(pmc_cfg_api::levelName(rule.level)) + ": ";
    EXPECT_NE(example.find(level), std::string::npos);
    const std::string code = std::string(" [") + rule.code + "]";
    EXPECT_EQ(example.size() > code.size() ? example.substr(example.size() - code.size()) : "",
              code);
  }
}

TEST(ChecksPageTest, TableListsItsCodesOnceInOrder) {
  const std::vector<CheckRule> rules = tableRules();
  ASSERT_FALSE(rules.empty());
  for (std::size_t i = 1; i < rules.size(); ++i) {
    EXPECT_LT(std::string(rules[i - 1].code), std::string(rules[i].code));
  }
}

// A readable name is words of lower-case letters and digits joined by single hyphens, one per
// rule; the help of every row has its placeholders filled in.
TEST(ChecksPageTest, ReadableNamesAreKebabCaseAndDistinct) {
  std::set<std::string> names;
  for (const Rule& rule : pmc_cfg_api::ruleTable) {
    const std::string name = rule.name;
    SCOPED_TRACE(rule.code);
    EXPECT_TRUE(names.insert(name).second) << "two rules share the name " << name;
    bool kebab = !name.empty() && name.front() != '-' && name.back() != '-' &&
                 name.find("--") == std::string::npos;
    for (const char c : name)
      kebab = kebab && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    EXPECT_TRUE(kebab) << name;
    EXPECT_EQ(pmc_cfg_api::config::ruleHelp(rule).find('{'), std::string::npos);
  }
}

// The plug-in can report exactly the table's codes but the harness's own, each at the level the
// table gives it.
TEST(ChecksPageTest, TableHoldsEveryCodeOfThePluginAtItsLevel) {
  std::set<std::string> reported;
  for (const RuleKind kind : diagnosticKinds()) {
    const std::string code = pmc_cfg_api::config::ruleCode(kind);
    SCOPED_TRACE(code);
    EXPECT_TRUE(reported.insert(code).second) << "two kinds share the code";
    const CheckRule* rule = pmc_harness::findCheckRule(code);
    ASSERT_NE(rule, nullptr) << "the table has no rule for a code the plug-in reports";
    EXPECT_EQ(rule->level, pmc_cfg_api::ruleOf(kind).level);
  }
  std::set<std::string> expected;
  for (const CheckRule& rule : tableRules()) expected.insert(rule.code);
  ASSERT_EQ(expected.erase(pmc_harness::checkUnavailableRule), 1u);
  ASSERT_EQ(expected.erase(pmc_harness::fixFailedRule), 1u);
  EXPECT_EQ(reported, expected);
}
}  // namespace
