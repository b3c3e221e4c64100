// Arbitrary configuration files with planted mistakes, fixed as check --fix fixes them. The input
// is a source's file; its first byte chooses which correct names of the file become misspelt
// ones that the check has one suggestion for (bit i: the i-th pair of the table below), and
// the rest is the file, written as fuzz_fix.xml beside the bundled examples and checked as
// source "pmc" of a top-level file that lists it.
//
// The fixes are made in rounds, as check --fix makes them (a fix may bring to light problems of
// what it made readable). After each round the file differs from what it was only by the round's
// applied fixes' edits: each of them, and no other byte. Once a round makes no fix, a second
// check --fix changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "pmc_cfg_api/entry_points.h"
#include "support/source_xml.h"
#include "tools/check/check_report.h"
#include "tools/check/fix_files.h"

namespace {
using pmc_fuzz::require;

const std::string sourceFile = "fuzz_fix.xml";
const std::string listFile = "fuzz_fix_list.xml";
constexpr std::size_t rounds = 10;  // as check --fix makes them

// Correct names, each with a misspelling that the check suggests it for.
const std::pair<const char*, const char*> mistakes[] = {
    {"rmw_mask=", "rmw_msk="}, {"<field ", "<feild "},
    {"</field>", "</feild>"},  {"\"write\"", "\"wrte\""},
    {"<config ", "<Config "},  {"offset=", "ofset="},
    {"lsb=", "lbs="},          {"register_set", "register_sett"},
};

std::string withMistakes(std::string text, unsigned choice) {
  for (std::size_t i = 0; i < sizeof mistakes / sizeof mistakes[0]; ++i) {
    if ((choice & (1u << i)) == 0) continue;
    const std::string from = mistakes[i].first;
    const std::string to = mistakes[i].second;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

pmc_harness::CheckReport check() {
  const pmc_fuzz::ApiPtr api = pmc_fuzz::makeApi(listFile);
  std::string report;
  checkSourceConfigApi(api.get(), report);
  return pmc_harness::CheckReport::fromPlugin(
      report, [](const std::string&) { return std::vector<std::string>{}; });
}

// Whether `fix` is the fix of `problem`.
bool fixes(const pmc_harness::AppliedFix& fix, const pmc_harness::CheckProblem& problem) {
  return fix.file == problem.file && fix.line == problem.line && fix.column == problem.column &&
         fix.from == problem.replaces && fix.to == problem.suggestion && fix.rule == problem.rule;
}

// `before` with the edits of the problems of `report` whose fixes `result` says it made.
std::string expectedAfter(const std::string& before, const pmc_harness::CheckReport& report,
                          const pmc_harness::FixResult& result) {
  std::vector<pmc_harness::TextChange> changes;
  const auto collect = [&](const std::vector<pmc_harness::CheckProblem>& problems) {
    for (const pmc_harness::CheckProblem& problem : problems) {
      bool made = false;
      for (const pmc_harness::AppliedFix& fix : result.applied) made = made || fixes(fix, problem);
      if (!made) continue;
      std::vector<pmc_harness::TextChange> planned;
      std::string reason;
      require(pmc_harness::editsOf(problem, before, planned, reason),
              "an applied fix's edits find their text in the file as it was");
      for (const pmc_harness::TextChange& change : planned) {
        bool listed = false;
        for (const pmc_harness::TextChange& earlier : changes) {
          listed = listed || (earlier.offset == change.offset && earlier.length == change.length &&
                              earlier.text == change.text);
        }
        if (!listed) changes.push_back(change);
      }
    }
  };
  collect(report.problems);
  for (const pmc_harness::CheckedSource& source : report.sources) collect(source.problems);
  std::string after = before;
  // From the last to the first, so that the offsets still to come stay right.
  std::sort(changes.begin(), changes.end(),
            [](const pmc_harness::TextChange& a, const pmc_harness::TextChange& b) {
              return a.offset > b.offset;
            });
  for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
    require(changes[i + 1].offset + changes[i + 1].length <= changes[i].offset,
            "the applied edits do not overlap");
  }
  for (const pmc_harness::TextChange& change : changes) {
    after.replace(change.offset, change.length, change.text);
  }
  return after;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    static const bool listed =
        pmc_fuzz::host().write(listFile, pmc_test::topLevelXml({{"pmc", sourceFile}}));
    require(listed, "the top-level file is written");
    if (size == 0) return 0;
    const std::string before = withMistakes(pmc_fuzz::text(data + 1, size - 1), data[0]);
    require(pmc_fuzz::host().write(sourceFile, before), "the input's file is written");

    const pmc_fuzz::FailureContext context("file", before);
    // The rounds of check --fix, each checked: a round changes the bytes of its fixes' edits.
    std::string now = before;
    std::size_t round = 0;
    for (; round < rounds; ++round) {
      const pmc_harness::CheckReport found = check();
      const pmc_harness::FixResult made = pmc_harness::fixFiles(found);
      std::string path;
      for (const pmc_harness::CheckedSource& source : found.sources) path = source.file;
      if (made.applied.empty()) break;
      require(!path.empty(), "a fix is made only in a file the check read");
      const std::string after = bytesOf(path);
      require(after == expectedAfter(now, found, made),
              "the file differs only by the bytes of the applied fixes' edits");
      now = after;
    }
    if (round == rounds) return 0;  // fixes that bring more to light, round after round
    const pmc_harness::FixResult again = pmc_harness::fixUntilStable(check, {});
    require(again.applied.empty(), "a second fix makes no fix");
    std::string path;
    for (const pmc_harness::CheckedSource& source : check().sources) path = source.file;
    require(path.empty() || bytesOf(path) == now, "a second fix changes nothing");
  } catch (...) {
    require(false, "nothing throws out of the fixes");
  }
  return 0;
}
