#ifndef PMC_CFG_API_SRC_CONFIG_SUGGESTION_H_
#define PMC_CFG_API_SRC_CONFIG_SUGGESTION_H_

#include <string>
#include <string_view>
#include <vector>

namespace pmc_cfg_api::config {
// The one rule by which a name that is not known is taken for a known one: the same letters in
// another case, or at most two single-character edits (insertion, deletion, substitution) away.
// Answers the candidates that are closest by that rule, in the order given: none when none is
// close enough, one when the name can only have meant it, more when it is a toss-up. Letter case
// counts as no edit at all, so "Config" is taken for "config" before "confg" for "config".
std::vector<std::string> closestNames(std::string_view written,
                                      const std::vector<std::string_view>& candidates);

// " (did you mean "X"?)" or " (did you mean "X" or "Y"?)" for `names`; empty for none.
std::string didYouMean(const std::vector<std::string>& names);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_SUGGESTION_H_
