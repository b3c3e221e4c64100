#ifndef PMC_CFG_API_SRC_REPORT_RULES_H_
#define PMC_CFG_API_SRC_REPORT_RULES_H_

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

// The rules of the check: every kind of problem it reports, with its code, names, level and
// texts, one row each in rules.inc. The reader's kinds, the codes and levels of its findings,
// the harness's rule list, SARIF's rules and docs/checks.md all come from these rows.
namespace pmc_cfg_api {
// Every kind of problem, in the order of the rows.
enum class RuleKind {
#define PMC_RULE(kind, code, name, level, summary, help, example) kind,
#include "report/rules.inc"
#undef PMC_RULE
};

enum class RuleLevel {
  error,    // initialisation fails, or a source produces nothing; the check exits with 1
  warning,  // initialisation accepts it, although it is almost certainly a mistake
  note,     // likely but not certainly a mistake (reserved bits, a name the scan cannot see); it
            // never changes the check's exit status
};

// "error", "warning" or "note": the level as the reports write it.
constexpr const char* levelName(RuleLevel level) {
  return level == RuleLevel::error ? "error" : level == RuleLevel::warning ? "warning" : "note";
}

// One row of rules.inc; the fields are described there.
struct Rule {
  RuleKind kind;
  const char* kindName;  // "fileNotFound"
  const char* code;      // "PMC101"
  const char* name;      // "file-not-found"
  RuleLevel level;
  const char* summary;
  const char* help;  // with the placeholders of the settings, which config::ruleHelp fills in
  const char* example;
};

// Every rule, in the order of their codes; a kind's value is its index.
inline constexpr Rule ruleTable[] = {
#define PMC_RULE(kind, code, name, level, summary, help, example) \
  {RuleKind::kind, #kind, code, name, RuleLevel::level, summary, help, example},
#include "report/rules.inc"
#undef PMC_RULE
};

inline constexpr std::size_t ruleCount = std::size(ruleTable);

constexpr const Rule& ruleOf(RuleKind kind) { return ruleTable[static_cast<std::size_t>(kind)]; }

// The rule of that code, or null.
const Rule* findRule(std::string_view code);

// Whether `kind` is of the inline suppressions' own findings (a suppression that silences
// nothing, names an unknown rule or one that cannot be suppressed, or cannot be read), which no
// suppression silences.
constexpr bool isSuppressionRule(RuleKind kind) {
  return kind == RuleKind::unusedSuppression || kind == RuleKind::suppressionUnknownRule ||
         kind == RuleKind::suppressionMalformed || kind == RuleKind::unsuppressibleRule;
}

// The rule's name as docs/checks.md heads its entry and SARIF names it: the kind's name with its
// first letter in capitals ("FileNotFound").
std::string headingName(const Rule& rule);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_REPORT_RULES_H_
