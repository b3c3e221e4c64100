#ifndef PMC_CFG_API_TESTS_SUPPORT_CONFIGURATION_TASKS_H_
#define PMC_CFG_API_TESTS_SUPPORT_CONFIGURATION_TASKS_H_

#include <string>
#include <vector>

#include "host/cfg_task.h"
#include "host/configuration.h"

namespace pmc_test {
// The descriptions of a configuration's own tasks (not those of nested configurations), in order.
std::vector<std::string> taskDescriptions(const qel::Configuration& configuration);

// The script task of a configuration that holds exactly one task, or null. The task belongs to
// `configuration`.
qel::CfgMsg* onlyScriptTask(const qel::Configuration& configuration);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_CONFIGURATION_TASKS_H_
