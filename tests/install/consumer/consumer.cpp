// Creates an API object through the installed entry points and asks its name.
#include <iostream>
#include <string>

#include "pmc_cfg_api/entry_points.h"

int main() {
  pmc_cfg_api::TraceSourceConfigApi* api = createSourceConfigApi({"config", "trace_sources.xml"});
  std::string name;
  getSourceConfigApiName(api, name);
  deleteSourceConfigApi(api);
  std::cout << name << '\n';
  return name == "pmc_cfg_api" ? 0 : 1;
}
