#ifndef PMC_CFG_API_TESTS_SUPPORT_SOURCE_XML_H_
#define PMC_CFG_API_TESTS_SUPPORT_SOURCE_XML_H_

#include <string>
#include <vector>

// The plug-in's configuration files, written by the tests, benchmarks and fuzz targets. Names
// and attribute values go in as they are given, so a caller may pass XML references (&quot;) or
// text that breaks the file on purpose.
namespace pmc_test {
// The declaration a file may begin with.
inline constexpr const char* xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A source's file: the element "trace_source" named `name`, holding `body` (lines that end with
// a newline):
//   <trace_source name="NAME">
//   BODY</trace_source>
std::string sourceXml(const std::string& name, const std::string& body);

// One register set holding both PMC registers with their enable fields, as four lines of a
// source's file (lines 2 to 5 after the trace_source line):
//   <register_set name="PMC_MMIO">
//     PMC_CFG @0x18 with EN_DBG_MSG (lsb 20)
//     PMC_SOFT_STRAP @0x40, RMW mask 0x2, with STH_DBG_MSG_EN (lsb 1)
//   </register_set>
inline const std::string pmcRegisters =
    "  <register_set name=\"PMC_MMIO\">\n"
    "    <register name=\"PMC_CFG\" offset=\"0x18\"><field name=\"EN_DBG_MSG\" lsb=\"20\"/>"
    "</register>\n"
    "    <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\" rmw_mask=\"0x2\">"
    "<field name=\"STH_DBG_MSG_EN\" lsb=\"1\"/></register>\n"
    "  </register_set>\n";

// The "script" element of a source in script mode, as one line with its newline.
std::string scriptElement(const std::string& file, const std::string& enableFunction,
                          const std::string& disableFunction);

// A "config" element (a setting of the source, such as "check_halt_cap"), as one line with its
// newline.
std::string settingElement(const std::string& name, const std::string& value);

// One source as the top-level file lists it. An empty type leaves the attribute out.
struct ListedSource {
  std::string instanceName;
  std::string configPath;
  std::string type = "pmc";
};

// A top-level file: the element "trace_sources" listing `sources` in order, one a line.
std::string topLevelXml(const std::vector<ListedSource>& sources);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_SOURCE_XML_H_
