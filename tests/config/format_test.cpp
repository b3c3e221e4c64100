// The one description of the file formats against the schemas that editors validate with: each
// element and attribute of one is in the other, required in both or in neither; and the settings'
// rows against what the format and the rules' help show of them.
#include "config/format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pmc/settings.h"
#include "report/rules.h"

namespace {
using pmc_cfg_api::config::ElementFormat;
using pmc_cfg_api::config::FileFormat;

// An element as a schema declares it: "name" or "name?" (optional) for each attribute.
using Declared = std::map<std::string, std::set<std::string>>;

// The attributes of a complex type: its own and those of what it extends.
std::set<std::string> attributesOf(const pugi::xml_node& type) {
  std::set<std::string> attributes;
  for (const pugi::xpath_node& found : type.select_nodes(".//xs:attribute")) {
    const pugi::xml_node attribute = found.node();
    const std::string use = attribute.attribute("use").value();
    attributes.insert(std::string(attribute.attribute("name").value()) +
                      (use == "required" ? "" : "?"));
  }
  return attributes;
}

// Loads `schemaFile` and every schema it includes into `schemas`.
void loadSchemas(const std::filesystem::path& schemaFile, std::list<pugi::xml_document>& schemas) {
  pugi::xml_document& schema = schemas.emplace_back();
  ASSERT_TRUE(schema.load_file(schemaFile.string().c_str())) << schemaFile;
  for (const pugi::xpath_node& include : schema.select_nodes("/xs:schema/xs:include")) {
    loadSchemas(schemaFile.parent_path() / include.node().attribute("schemaLocation").value(),
                schemas);
  }
}

// Every element that `schemaFile` and what it includes declare, by name, with the attributes
// of its type; an element declared twice must be declared alike.
Declared declaredElements(const std::filesystem::path& schemaFile) {
  std::list<pugi::xml_document> schemas;
  loadSchemas(schemaFile, schemas);
  std::map<std::string, pugi::xml_node> types;
  for (const pugi::xml_document& schema : schemas) {
    for (const pugi::xpath_node& type : schema.select_nodes("/xs:schema/xs:complexType")) {
      types[type.node().attribute("name").value()] = type.node();
    }
  }
  Declared declared;
  for (const pugi::xml_document& schema : schemas) {
    for (const pugi::xpath_node& found : schema.select_nodes("//xs:element[@name]")) {
      const pugi::xml_node element = found.node();
      const std::string typeName = element.attribute("type").value();
      const auto type = types.find(typeName);
      const std::set<std::string> attributes = type != types.end() ? attributesOf(type->second)
                                               : typeName.empty()  ? attributesOf(element)
                                                                   : std::set<std::string>{};
      const auto [entry, first] = declared.emplace(element.attribute("name").value(), attributes);
      EXPECT_TRUE(first || entry->second == attributes) << entry->first << " in " << schemaFile;
    }
  }
  return declared;
}

std::set<std::string> describedAttributes(const ElementFormat& element) {
  std::set<std::string> attributes;
  for (std::size_t i = 0; i < element.attributeCount; ++i) {
    attributes.insert(std::string(element.attributes[i].name) +
                      (element.attributes[i].required ? "" : "?"));
  }
  return attributes;
}

TEST(FormatTest, TheDescriptionAndTheSchemasNameTheSameElementsAndAttributes) {
  const std::filesystem::path schemas = std::filesystem::path(PMC_TEST_SOURCE_DIR) / "schemas";
  const struct {
    const FileFormat& format;
    const char* schema;
    // Elements that one of the two has and the other lacks, and why.
    std::set<std::string> apart;
  } cases[] = {
      {pmc_cfg_api::config::sourceListFormat(), "trace_sources.xsd", {}},
      // The source's file holds register sets, which the register-set format describes.
      {pmc_cfg_api::config::sourceFileFormat(), "trace_source.xsd", {"register", "field"}},
      // The register sets' schema declares types, which the source's file's elements take.
      {pmc_cfg_api::config::registerSetFormat(),
       "trace_source.xsd",
       {"trace_source", "script", "config"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    const Declared declared = declaredElements(schemas / c.schema);
    std::set<std::string> described;
    for (std::size_t i = 0; i < c.format.elementCount; ++i) {
      const ElementFormat& element = c.format.elements[i];
      described.insert(element.name);
      const auto found = declared.find(element.name);
      ASSERT_NE(found, declared.end()) << element.name;
      // An element whose content another format describes has its attributes there.
      if (element.attributeCount == 0 && element.childCount == 0) continue;
      EXPECT_EQ(describedAttributes(element), found->second) << element.name;
      for (std::size_t child = 0; child < element.childCount; ++child) {
        EXPECT_EQ(declared.count(element.children[child]), 1u) << element.children[child];
      }
    }
    for (const auto& [name, attributes] : declared) {
      EXPECT_TRUE(described.count(name) != 0 || c.apart.count(name) != 0) << name;
    }
  }
}

TEST(FormatTest, TheSettingsAreTheNamesTheSchemaEnumerates) {
  pugi::xml_document schema;
  const std::filesystem::path file =
      std::filesystem::path(PMC_TEST_SOURCE_DIR) / "schemas" / "trace_source.xsd";
  ASSERT_TRUE(schema.load_file(file.string().c_str()));
  std::set<std::string> enumerated;
  for (const pugi::xpath_node& value :
       schema.select_nodes("//xs:simpleType[@name='ConfigName']//xs:enumeration")) {
    enumerated.insert(value.node().attribute("value").value());
  }
  std::set<std::string> described;
  for (std::size_t i = 0; i < pmc_cfg_api::config::settingCount(); ++i) {
    described.insert(pmc_cfg_api::config::settings()[i].name);
  }
  EXPECT_EQ(described, enumerated);
}
}  // namespace

namespace {
using pmc_cfg_api::SettingKind;
using pmc_cfg_api::SourceSetting;

// Each row of the settings sets a member of its own kind that no other row sets, and the format
// shows it by that kind: "true" and "false" offered for a boolean, any text for a text.
TEST(FormatTest, EverySettingSetsAMemberOfItsKind) {
  ASSERT_EQ(pmc_cfg_api::config::settingCount(), pmc_cfg_api::sourceSettingCount);
  for (std::size_t i = 0; i < pmc_cfg_api::sourceSettingCount; ++i) {
    const SourceSetting& setting = pmc_cfg_api::sourceSettings[i];
    SCOPED_TRACE(setting.name);
    const bool boolean = setting.kind == SettingKind::boolean;
    EXPECT_EQ(setting.flag != nullptr, boolean);
    EXPECT_EQ(setting.text != nullptr, !boolean);
    for (std::size_t j = 0; j < i; ++j) {
      const SourceSetting& earlier = pmc_cfg_api::sourceSettings[j];
      EXPECT_NE(std::string_view(setting.name), earlier.name);
      EXPECT_FALSE(boolean ? setting.flag == earlier.flag : setting.text == earlier.text)
          << "sets the member of " << earlier.name;
    }
    const pmc_cfg_api::config::SettingFormat* format =
        pmc_cfg_api::config::findSetting(setting.name);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->help, std::string_view(setting.help));
    EXPECT_EQ(format->values,
              std::string_view(boolean ? "\"true\" or \"false\", in any letter case" : "any text"));
    const std::vector<std::string_view> choices =
        boolean ? std::vector<std::string_view>{"true", "false"} : std::vector<std::string_view>{};
    EXPECT_EQ(format->choices, choices);
  }
}

// The rules that explain the settings name them all, and name each boolean one where they say
// what a boolean takes.
TEST(FormatTest, TheHelpOfTheSettingsRulesNamesTheSettings) {
  using pmc_cfg_api::RuleKind;
  const std::string unknown =
      pmc_cfg_api::config::ruleHelp(pmc_cfg_api::ruleOf(RuleKind::settingUnknown));
  const std::string invalid =
      pmc_cfg_api::config::ruleHelp(pmc_cfg_api::ruleOf(RuleKind::settingValueInvalid));
  const std::string withoutValue =
      pmc_cfg_api::config::ruleHelp(pmc_cfg_api::ruleOf(RuleKind::settingWithoutValue));
  for (const SourceSetting& setting : pmc_cfg_api::sourceSettings) {
    SCOPED_TRACE(setting.name);
    EXPECT_NE(unknown.find(setting.name), std::string::npos);
    const bool boolean = setting.kind == SettingKind::boolean;
    EXPECT_EQ(invalid.find(setting.name) != std::string::npos, boolean);
    EXPECT_EQ(withoutValue.find(setting.name) != std::string::npos, boolean);
  }
}

// A config element's value applied to the settings: a boolean only when it spells one, a text
// as it stands.
TEST(FormatTest, ApplyingASettingSetsItsMember) {
  struct Case {
    const char* name;
    const char* value;
    bool checkHaltCap;
    const char* warnMsg;  // null while unset
  };
  const Case cases[] = {
      {"check_halt_cap", "True", true, nullptr},
      {"check_halt_cap", "yes", false, nullptr},
      {"check_halt_cap", "", false, nullptr},
      {"halt_cap_warn_msg", "not halt-capable", false, "not halt-capable"},
      {"halt_cap_warn_msg", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    const SourceSetting* setting = pmc_cfg_api::findSourceSetting(c.name);
    ASSERT_NE(setting, nullptr);
    pmc_cfg_api::SourceSettings settings;
    pmc_cfg_api::applySetting(*setting, c.value, settings);
    EXPECT_EQ(settings.checkHaltCap, c.checkHaltCap);
    EXPECT_EQ(settings.haltCapWarnMsg.value_or("(unset)"),
              c.warnMsg != nullptr ? c.warnMsg : "(unset)");
    EXPECT_FALSE(settings.haltCapWarnMsgNoCpu.has_value());
  }
  EXPECT_EQ(pmc_cfg_api::findSourceSetting("Check_halt_cap"), nullptr);
}
}  // namespace
