#include "config/format.h"

#include <charconv>
#include <system_error>

namespace pmc_cfg_api::config {
namespace {
template <typename T, std::size_t count>
constexpr std::size_t countOf(const T (&)[count]) {
  return count;
}

// The top-level file.
const char* const listChildren[] = {"trace_source"};
const AttributeFormat listEntryAttributes[] = {
    {"instanceName", ValueKind::text, false, "pmc",
     "The source's name, by which requests and saved state find it; \"pmc\" when missing or "
     "empty. The \"name\" of the source's own file must be the same, byte for byte."},
    {"configPath", ValueKind::fileName, true, nullptr,
     "The source's own file: in directory mode a path relative to the configuration directory, "
     "in collateral mode the name the collateral lookup searches for."},
    {"type", ValueKind::text, false, nullptr,
     "The source's kind, \"pmc\" by convention; only written to the debug log."},
};
const ElementFormat listElements[] = {
    {"trace_sources",
     "The list of trace sources (the root's own name is not looked at). A list without any "
     "initialises the plug-in with no source.",
     nullptr, 0, listChildren, countOf(listChildren)},
    {"trace_source",
     "One trace source: the plug-in creates a PMC source and initialises it from the file at "
     "\"configPath\".",
     listEntryAttributes, countOf(listEntryAttributes), nullptr, 0},
};

// A source's own file.
const char* const sourceChildren[] = {"register_set", "script", "config"};
const AttributeFormat sourceAttributes[] = {
    {"name", ValueKind::nonEmpty, true, nullptr,
     "The source's name: it must equal the \"instanceName\" that the top-level file gives this "
     "source (\"pmc\" when that is empty), byte for byte."},
};
const AttributeFormat scriptAttributes[] = {
    {"name", ValueKind::fileName, true, nullptr,
     "The script's file name, found through the collateral lookup; its stem is imported as a "
     "Python module."},
    {"enable_func", ValueKind::identifier, true, nullptr,
     "The script's function that switches PMC tracing on, called without arguments."},
    {"disable_func", ValueKind::identifier, true, nullptr,
     "The script's function that switches PMC tracing off, called without arguments."},
};
const AttributeFormat configAttributes[] = {
    {"name", ValueKind::setting, true, nullptr, "The setting: one of the names listed below."},
    {"value", ValueKind::text, true, "",
     "The setting's value; a missing one reads as the empty text."},
};
const ElementFormat sourceElements[] = {
    {"trace_source",
     "One PMC trace source. With at least one \"register_set\" it works in register mode, "
     "without one in script mode, which needs a complete \"script\".",
     sourceAttributes, countOf(sourceAttributes), sourceChildren, countOf(sourceChildren)},
    {"register_set", "A register set, read by the host (see the register-set format).", nullptr, 0,
     nullptr, 0},
    {"script",
     "The Python script of script mode; the first one with all three attributes non-empty is "
     "used, and only when the file declares no register set.",
     scriptAttributes, countOf(scriptAttributes), nullptr, 0},
    {"config", "A named setting, applied in document order: a later one overrides.",
     configAttributes, countOf(configAttributes), nullptr, 0},
};

// The register sets, as the host reads them.
const char* const setChildren[] = {"register"};
const char* const registerChildren[] = {"field"};
const AttributeFormat setAttributes[] = {
    {"name", ValueKind::nonEmpty, true, nullptr, "The set's name."},
    {"valid", ValueKind::number32, false, "1",
     "0 for a set that must not be handed to the target."},
};
const AttributeFormat registerAttributes[] = {
    {"name", ValueKind::nonEmpty, true, nullptr, "The register's name."},
    {"offset", ValueKind::number64, false, "0", "The register's offset."},
    {"value", ValueKind::number32, false, "0", "The register's value before any field is set."},
    {"rmw_mask", ValueKind::number32, false, "0xFFFFFFFF",
     "The bits a write changes; anything but 0xFFFFFFFF makes a read-modify-write register."},
    {"command", ValueKind::command, false, "write",
     "\"write\" or \"read\": what the set does with the register."},
};
const AttributeFormat fieldAttributes[] = {
    {"name", ValueKind::nonEmpty, true, nullptr, "The field's name."},
    {"lsb", ValueKind::fieldLsb, true, nullptr, "The field's lowest bit, 0 to 31."},
    {"width", ValueKind::fieldWidth, false, "1",
     "The field's number of bits, 1 to 32; the field must fit in 32 bits."},
};
const ElementFormat registerSetElements[] = {
    {"register_set", "A register set: its registers, applied as one task.", setAttributes,
     countOf(setAttributes), setChildren, countOf(setChildren)},
    {"register", "One register of the set.", registerAttributes, countOf(registerAttributes),
     registerChildren, countOf(registerChildren)},
    {"field", "One field of the register.", fieldAttributes, countOf(fieldAttributes), nullptr, 0},
};

// The settings as the format shows them, from their rows.
const std::vector<SettingFormat>& settingFormats() {
  static const std::vector<SettingFormat> formats = [] {
    std::vector<SettingFormat> described;
    for (const SourceSetting& setting : sourceSettings) {
      const bool boolean = setting.kind == SettingKind::boolean;
      described.push_back({setting.name, setting.kind,
                           boolean ? "\"true\" or \"false\", in any letter case" : "any text",
                           setting.help,
                           boolean ? std::vector<std::string_view>{"true", "false"}
                                   : std::vector<std::string_view>{}});
    }
    return described;
  }();
  return formats;
}

// "a", "a and b", "a, b and c".
std::string namesInProse(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& with) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + with.size())) {
    text.replace(at, placeholder.size(), with);
  }
}

const FileFormat sourceList{"top-level file", listElements, countOf(listElements)};
const FileFormat sourceFile{"source file", sourceElements, countOf(sourceElements)};
const FileFormat registerSets{"register sets", registerSetElements, countOf(registerSetElements)};
}  // namespace

const AttributeFormat* ElementFormat::attribute(std::string_view attributeName) const {
  for (std::size_t i = 0; i < attributeCount; ++i) {
    if (attributeName == attributes[i].name) return &attributes[i];
  }
  return nullptr;
}

bool ElementFormat::hasChild(std::string_view childName) const {
  for (std::size_t i = 0; i < childCount; ++i) {
    if (childName == children[i]) return true;
  }
  return false;
}

const ElementFormat* FileFormat::element(std::string_view elementName) const {
  for (std::size_t i = 0; i < elementCount; ++i) {
    if (elementName == elements[i].name) return &elements[i];
  }
  return nullptr;
}

const FileFormat& sourceListFormat() { return sourceList; }
const FileFormat& sourceFileFormat() { return sourceFile; }
const FileFormat& registerSetFormat() { return registerSets; }

const std::vector<std::string_view>& valueChoices(ValueKind kind) {
  static const std::vector<std::string_view> commands{"write", "read"};
  static const std::vector<std::string_view> noChoice;
  return kind == ValueKind::command ? commands : noChoice;
}

const SettingFormat* settings() { return settingFormats().data(); }
std::size_t settingCount() { return settingFormats().size(); }

const SettingFormat* findSetting(std::string_view name) {
  for (const SettingFormat& setting : settingFormats()) {
    if (name == setting.name) return &setting;
  }
  return nullptr;
}

std::string ruleHelp(const Rule& rule) {
  std::vector<std::string_view> every;
  std::vector<std::string_view> booleans;
  for (const SourceSetting& setting : sourceSettings) {
    every.emplace_back(setting.name);
    if (setting.kind == SettingKind::boolean) booleans.emplace_back(setting.name);
  }
  const std::string booleanNames = (booleans.size() > 1 ? "each of " : "") + namesInProse(booleans);
  std::string help = rule.help;
  replaceAll(help, "{settings}", namesInProse(every));
  replaceAll(help, "{boolean settings}", booleanNames);
  return help;
}

const char* numberRange(ValueKind kind) {
  switch (kind) {
    case ValueKind::number32:
      return "from 0 to 0xFFFFFFFF";
    case ValueKind::number64:
      return "from 0 to 0xFFFFFFFFFFFFFFFF";
    case ValueKind::fieldLsb:
      return "from 0 to 31";
    case ValueKind::fieldWidth:
      return "from 1 to 32";
    default:
      return "";
  }
}

bool readFormatNumber(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty()) return false;
  std::uint64_t parsed = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed, hex ? 16 : 10);
  if (error != std::errc() || stop != end || parsed > limit) return false;
  value = parsed;
  return true;
}

bool isForeignName(std::string_view name) {
  return name.find(':') != std::string_view::npos || name == "xmlns";
}
}  // namespace pmc_cfg_api::config
