#ifndef PMC_CFG_API_SRC_CONFIG_FORMAT_H_
#define PMC_CFG_API_SRC_CONFIG_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pmc/settings.h"
#include "report/rules.h"

// The one description of the three file formats the plug-in reads: the top-level list of trace
// sources, a source's own file, and the register sets inside it (read by the host, described
// here as the host reads them). The check's "ignored" and "did you mean" come from it, and so
// will every other tool that needs to know what an element may hold.
namespace pmc_cfg_api::config {
// What an attribute's value may be.
enum class ValueKind {
  text,        // any text
  nonEmpty,    // any text but the empty one
  number32,    // unsigned, decimal or "0x" hexadecimal, at most 0xFFFFFFFF
  number64,    // the same, at most 0xFFFFFFFFFFFFFFFF
  fieldLsb,    // a number from 0 to 31
  fieldWidth,  // a number from 1 to 32
  command,     // "write" or "read"
  fileName,    // a file name, found as the format says
  identifier,  // a Python identifier
  setting,     // the name of a setting (the settings below)
};

struct AttributeFormat {
  const char* name;
  ValueKind kind;
  bool required;             // the element is skipped or refused without it
  const char* defaultValue;  // what a missing attribute means, or null
  const char* help;
};

struct ElementFormat {
  const char* name;
  const char* help;
  const AttributeFormat* attributes;
  std::size_t attributeCount;
  const char* const* children;  // the names of the child elements it may hold
  std::size_t childCount;

  // The attribute of that name, or null.
  const AttributeFormat* attribute(std::string_view attributeName) const;
  bool hasChild(std::string_view childName) const;
};

// A "config" setting of a source's file, described from its row of pmc/settings.h.
struct SettingFormat {
  const char* name;
  SettingKind kind;
  const char* values;  // the values it accepts, as a reader shows them
  const char* help;
  std::vector<std::string_view> choices;  // the words it takes, when they are few; else empty
};

// One file format: its root element and every element below it.
struct FileFormat {
  const char* name;
  const ElementFormat* elements;
  std::size_t elementCount;

  const ElementFormat& root() const { return elements[0]; }
  // The element of that name, or null.
  const ElementFormat* element(std::string_view elementName) const;
};

// The top-level file: a root of any name holding "trace_source" entries.
const FileFormat& sourceListFormat();
// A source's own file: "trace_source" with its register sets, "script" and "config".
const FileFormat& sourceFileFormat();
// The register sets of a source's file, as the host reads them.
const FileFormat& registerSetFormat();

// The values of an attribute of `kind` when they are a few words ("write" and "read" of a
// command); empty for any other kind.
const std::vector<std::string_view>& valueChoices(ValueKind kind);

// Every setting, in the order of pmc/settings.h.
const SettingFormat* settings();
std::size_t settingCount();
// The setting of that name, comparing bytes exactly, or null.
const SettingFormat* findSetting(std::string_view name);

// The help of `rule` as users read it: the placeholders of its row stand for the settings
// ("{settings}": every one, "{boolean settings}": those that take "true" or "false"), named in
// the order of pmc/settings.h, "a, b and c"; more than one boolean setting read "each of a and b".
std::string ruleHelp(const Rule& rule);

// The numbers an attribute of `kind` takes, as a report names them: "from 0 to 31", "from 0 to
// 0xFFFFFFFF"; empty for a kind that is no number.
const char* numberRange(ValueKind kind);

// Reads a number of the register-set format ("0x" hexadecimal, else decimal, no sign and no
// blanks) no larger than `limit`; false when the text is none.
bool readFormatNumber(std::string_view text, std::uint64_t limit, std::uint64_t& value);

// Names of other namespaces (with a ':'), and "xmlns", which no reader looks at.
bool isForeignName(std::string_view name);
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_FORMAT_H_
