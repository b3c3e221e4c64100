/*
 * Holds a task's description and attributes, and a message task that adds a name and a text;
 * cloning returns a new object that the caller must own.
 */
#include "host/cfg_task.h"

#include <iostream>
#include <utility>

namespace qel {
CfgTask::CfgTask() = default;
CfgTask::~CfgTask() = default;

std::string CfgTask::typeName() { return "CfgTask"; }
CfgTask* CfgTask::clone() { return new CfgTask(*this); }
void CfgTask::print() { std::cout << to_str() << '\n'; }
std::string CfgTask::to_str() { return typeName() + ": " + taskDescription; }
void CfgTask::updateMembers() {}

void CfgTask::description(std::string text) { taskDescription = std::move(text); }

// Answers true when the key is new and false when an existing value was overwritten; the new value
// is stored either way.
bool CfgTask::attrs(std::string key, std::string value) {
  return taskAttrs.insert_or_assign(std::move(key), std::move(value)).second;
}

std::string CfgTask::attr(const std::string& key) const {
  const auto found = taskAttrs.find(key);
  return found != taskAttrs.end() ? found->second : std::string();
}

CfgMsg::CfgMsg(const std::string& name, const std::string& message)
    : msgName(name), msgText(message) {}
CfgMsg::~CfgMsg() = default;

std::string CfgMsg::typeName() { return "CfgMsg"; }
CfgTask* CfgMsg::clone() { return new CfgMsg(*this); }
// Shows the description; the message text is left out.
std::string CfgMsg::to_str() { return typeName() + " " + msgName + ": " + description(); }
void CfgMsg::setMessage(std::string text) { msgText = std::move(text); }
}  // namespace qel
