#include "tools/check/check_rules.h"

#include <iterator>

namespace pmc_harness {
namespace {
const CheckRule rules[] = {
    {"PMC001", true, "CheckUnavailable", "The check could not run.",
     "The plug-in has no entry point checkSourceConfigApi, or its report could not be read. Use "
     "a plug-in that offers the check."},
    {"PMC101", true, "FileNotFound", "A file is not found.",
     "The top-level file, a source's file (configPath) or a script that the collateral lookup "
     "or the configuration directory does not hold. Initialisation fails. Correct the name, or "
     "put the file where the lookup looks: the problem lists the paths tried."},
    {"PMC102", true, "FileNotReadable", "A file cannot be read.",
     "Something stands at the path, but it is a directory, not a regular file (a device, a pipe), "
     "or reading it fails. Initialisation fails. Name a regular file that can be read."},
    {"PMC103", true, "XmlMalformed", "A file is not well-formed XML.",
     "The parser stops at the position given, with its reason. Initialisation fails. Correct the "
     "markup there (a missing end tag, a quote, a stray '<' or '&')."},
    {"PMC201", true, "ConfigPathMissing", "A trace_source of the top-level file has no configPath.",
     "Every trace_source entry names the source's own file in configPath. Initialisation fails. "
     "Add the attribute."},
    {"PMC202", false, "InstanceNameTaken", "Two sources have one instance name.",
     "Requests and saved state find a source by its name, so the later one is never reached. Give "
     "each source a name of its own."},
    {"PMC203", true, "NoHostApi", "No host API object was handed over.",
     "The host did not call setupSourceConfigApiDependency, so no source can initialise. The "
     "host must hand over its API object before init."},
    {"PMC301", true, "WrongTopElement", "A source's file does not have trace_source at its top.",
     "The top element of a source's own file must be trace_source. Initialisation fails. Rename "
     "it, or check that configPath names the source's file and not the top-level one."},
    {"PMC302", true, "SourceNameWrong", "A source's file names another source.",
     "The \"name\" of the file's trace_source must equal the instance name that the top-level "
     "file gives the source (\"pmc\" when that is empty), byte for byte. Initialisation fails. "
     "Make the two equal."},
    {"PMC303", true, "NothingToConfigure", "A source has neither register sets nor a script.",
     "Without a register set the source works in script mode and needs a script element with "
     "name, enable_func and disable_func, all non-empty. Initialisation fails. Add register sets "
     "or complete the script element."},
    {"PMC304", true, "NothingProduced", "No configuration sets a PMC enable field.",
     "In register mode the configurations write EN_DBG_MSG of PMC_CFG and STH_DBG_MSG_EN of "
     "PMC_SOFT_STRAP; when the register sets hold neither, the source switches nothing. Add the "
     "registers and fields."},
    {"PMC305", false, "FieldUnset", "One PMC enable field cannot be set.",
     "One of EN_DBG_MSG of PMC_CFG and STH_DBG_MSG_EN of PMC_SOFT_STRAP is missing from the "
     "register sets, so no configuration sets it. Add the register or the field."},
    {"PMC401", false, "EntryLeftOut", "The host leaves a register set, register or field out.",
     "A malformed entry does not stop the file from loading: the host leaves out that register "
     "set, or that register (a faulty field takes its register with it). Every reason is given "
     "where it stands: a missing name, a number out of range, a command other than write or "
     "read, a field that does not fit in 32 bits."},
    {"PMC501", false, "ScriptSkipped", "A script element lacks one of its three attributes.",
     "A script element is used only with name, enable_func and disable_func all non-empty; one "
     "that lacks one is skipped. Add the attribute (a misspelt one is reported beside it)."},
    {"PMC502", false, "ScriptIgnored", "A script element is never used.",
     "In register mode no script is read, and in script mode only the first complete one is "
     "used. Remove the script element, or the register sets."},
    {"PMC503", true, "ScriptNotFound", "The script file is not found.",
     "The script's name is looked up through the collateral lookup, not beside the XML file. "
     "Initialisation fails. Correct the name or put the script where the lookup looks."},
    {"PMC504", true, "ScriptNameInvalid", "A script's module or function name cannot be used.",
     "The names become code of the generated script: the module (the script's file name without "
     "its extension) and both functions must be Python identifiers that Python reads as they are "
     "written, and the module must not be one that Python finds first (a standard one). "
     "Initialisation fails. Rename the file or the function."},
    {"PMC601", false, "SettingUnknown", "A config element names no setting.",
     "The settings are check_halt_cap, halt_cap_warn_msg and halt_cap_warn_msg_no_cpu; a config "
     "of any other name, or without a name, is ignored. Correct the name."},
    {"PMC602", false, "SettingValueInvalid", "A setting's value is ignored.",
     "check_halt_cap takes \"true\" or \"false\" in any letter case; any other value leaves the "
     "setting as it was. Write one of the two."},
    {"PMC603", false, "SettingWithoutValue", "A config element has no value.",
     "A message setting without a value becomes the empty text, and check_halt_cap without one "
     "is ignored. Add the value."},
    {"PMC604", false, "SettingRepeated", "A setting is given twice.",
     "Of two config elements with one name the later one overrides, so the earlier one is dead "
     "text. Remove one of them."},
    {"PMC701", false, "ElementIgnored", "An element is ignored.",
     "No reader looks at an element of this name here, mostly a misspelling; a misspelt element "
     "is also checked as the element it most likely means. Elements of another namespace "
     "(prefix:name) are never reported. Correct or remove it."},
    {"PMC702", false, "AttributeIgnored", "An attribute is ignored.",
     "No reader looks at an attribute of this name on this element, mostly a misspelling of one "
     "it does read. Attributes of another namespace are never reported. Correct or remove it."},
    {"PMC703", false, "TextIgnored", "Text between the elements is ignored.",
     "The formats hold no text outside attribute values. Remove the text, or make it a comment."},
    {"PMC704", false, "NulInValue", "A value holds a NUL character.",
     "A character reference to U+0000 (&#0;) ends the value that the reader sees. Remove it."},
};
}  // namespace

const CheckRule* checkRules() { return rules; }
std::size_t checkRuleCount() { return std::size(rules); }

const CheckRule* findCheckRule(std::string_view code) {
  for (const CheckRule& rule : rules) {
    if (code == rule.code) return &rule;
  }
  return nullptr;
}
}  // namespace pmc_harness
