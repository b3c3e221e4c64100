#include "pmc/settings.h"

namespace pmc_cfg_api {
const SourceSetting* findSourceSetting(std::string_view name) {
  for (const SourceSetting& setting : sourceSettings) {
    if (name == setting.name) return &setting;
  }
  return nullptr;
}

std::optional<bool> readBooleanSetting(std::string_view value) {
  const auto is = [&](std::string_view word) {
    if (value.size() != word.size()) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
    }
    return true;
  };
  if (is("true")) return true;
  if (is("false")) return false;
  return std::nullopt;
}

void applySetting(const SourceSetting& setting, std::string_view value, SourceSettings& settings) {
  switch (setting.kind) {
    case SettingKind::boolean:
      if (const std::optional<bool> on = readBooleanSetting(value)) settings.*setting.flag = *on;
      return;
    case SettingKind::text:
      settings.*setting.text = std::string(value);
      return;
  }
}
}  // namespace pmc_cfg_api
