#ifndef PMC_CFG_API_SRC_PMC_SETTINGS_H_
#define PMC_CFG_API_SRC_PMC_SETTINGS_H_

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

// The settings of a PMC source: the "config" elements of its file, one row each. Initialisation
// applies them through the rows; the check's validation, completion, hover and every help text
// that lists settings read the same rows.
namespace pmc_cfg_api {
// What the settings of a source's file set, as the file gives them.
struct SourceSettings {
  bool checkHaltCap = false;
  // Unset while the file gives none, so that the default texts stand.
  std::optional<std::string> haltCapWarnMsg;
  std::optional<std::string> haltCapWarnMsgNoCpu;
};

// What a setting's value may be.
enum class SettingKind {
  boolean,  // "true" or "false" in any letter case; any other text leaves the setting unchanged
  text,     // any text; a missing value is the empty one
};

// One setting: the name a config element gives, its kind, what it does, and the member of
// SourceSettings it sets, which is of its kind (the other pointer is null).
struct SourceSetting {
  const char* name;
  SettingKind kind;
  const char* help;
  bool SourceSettings::*flag;
  std::optional<std::string> SourceSettings::*text;
};

inline constexpr SourceSetting sourceSettings[] = {
    {"check_halt_cap", SettingKind::boolean,
     "Whether the configurability check also asks a connected target for its CPUs and its halt "
     "capability (default false); any other value leaves the setting unchanged.",
     &SourceSettings::checkHaltCap, nullptr},
    {"halt_cap_warn_msg", SettingKind::text,
     "The warning of a failed check when the target is not halt-capable.", nullptr,
     &SourceSettings::haltCapWarnMsg},
    {"halt_cap_warn_msg_no_cpu", SettingKind::text,
     "The warning of a failed check when the target shows no CPU.", nullptr,
     &SourceSettings::haltCapWarnMsgNoCpu},
};

inline constexpr std::size_t sourceSettingCount = std::size(sourceSettings);

// The setting of that name, comparing bytes exactly, or null.
const SourceSetting* findSourceSetting(std::string_view name);

// The value of a boolean setting: true or false for "true" and "false" in any letter case (the
// capitals of the C locale, whatever locale the host has set), nothing for any other text.
std::optional<bool> readBooleanSetting(std::string_view value);

// Sets `setting` in `settings` from the config element's `value` (empty when it has none): a
// boolean that `value` does not spell is left as it was.
void applySetting(const SourceSetting& setting, std::string_view value, SourceSettings& settings);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_PMC_SETTINGS_H_
