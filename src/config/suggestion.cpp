#include "config/suggestion.h"

#include <algorithm>
#include <cstddef>

namespace pmc_cfg_api::config {
namespace {
constexpr std::size_t maximumEdits = 2;

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowered(a[i]) != lowered(b[i])) return false;
  }
  return true;
}

// The edits from `from` to `to`, letter case aside; more than maximumEdits reads as
// maximumEdits + 1. Names differing in length by more than that are never compared byte by byte.
std::size_t editDistance(std::string_view from, std::string_view to) {
  const std::size_t longer = std::max(from.size(), to.size());
  const std::size_t shorter = std::min(from.size(), to.size());
  if (longer - shorter > maximumEdits) return maximumEdits + 1;
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t substitution =
          diagonal + (lowered(from[i - 1]) == lowered(to[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (best > maximumEdits) return maximumEdits + 1;
  }
  return std::min(row.back(), maximumEdits + 1);
}
}  // namespace

std::vector<std::string> closestNames(std::string_view written,
                                      const std::vector<std::string_view>& candidates) {
  // Ranked: a change of letter case 0, one edit 2, two edits 3; the case change comes first.
  constexpr std::size_t tooFar = maximumEdits + 2;
  std::vector<std::string> closest;
  std::size_t closestRank = tooFar;
  for (std::string_view candidate : candidates) {
    if (candidate == written) continue;
    const std::size_t rank =
        equalIgnoringCase(candidate, written) ? 0 : 1 + editDistance(written, candidate);
    if (rank >= tooFar || rank > closestRank) continue;
    if (rank < closestRank) {
      closest.clear();
      closestRank = rank;
    }
    if (std::find(closest.begin(), closest.end(), candidate) == closest.end()) {
      closest.emplace_back(candidate);
    }
  }
  return closest;
}

std::string didYouMean(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += i + 1 == names.size() ? " or " : ", ";
    text += "\"" + names[i] + "\"";
  }
  return text + "?)";
}
}  // namespace pmc_cfg_api::config
