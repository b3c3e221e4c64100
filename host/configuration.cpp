#include "host/configuration.h"

#include <utility>

namespace qel {
Configuration::Configuration() = default;
Configuration::Configuration(const std::string& label) : configLabel(label) {}
Configuration::Configuration(const Configuration&) = default;
Configuration& Configuration::operator=(const Configuration&) = default;
Configuration::~Configuration() = default;

void Configuration::description(std::string text) { configDescription = std::move(text); }
void Configuration::addCfgTask(CfgTask& task) { tasks.push_back(&task); }
void Configuration::addConfiguration(const Configuration& other) { nested.push_back(other); }
}  // namespace qel
