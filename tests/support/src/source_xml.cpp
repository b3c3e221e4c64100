#include "support/source_xml.h"

namespace pmc_test {
std::string sourceXml(const std::string& name, const std::string& body) {
  return "<trace_source name=\"" + name + "\">\n" + body + "</trace_source>\n";
}

std::string scriptElement(const std::string& file, const std::string& enableFunction,
                          const std::string& disableFunction) {
  return "  <script name=\"" + file + "\" enable_func=\"" + enableFunction + "\" disable_func=\"" +
         disableFunction + "\"/>\n";
}

std::string settingElement(const std::string& name, const std::string& value) {
  return "  <config name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

std::string topLevelXml(const std::vector<ListedSource>& sources) {
  std::string xml = "<trace_sources>\n";
  for (const ListedSource& source : sources) {
    xml += "  <trace_source instanceName=\"" + source.instanceName + "\" configPath=\"" +
           source.configPath + "\"";
    if (!source.type.empty()) xml += " type=\"" + source.type + "\"";
    xml += "/>\n";
  }
  return xml + "</trace_sources>\n";
}
}  // namespace pmc_test
