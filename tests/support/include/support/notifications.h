#ifndef PMC_CFG_API_TESTS_SUPPORT_NOTIFICATIONS_H_
#define PMC_CFG_API_TESTS_SUPPORT_NOTIFICATIONS_H_

#include <string>
#include <vector>

namespace pmc_test {
// Every notification recordNotification has received, in order, until a test clears the list.
// Process-wide and not guarded: one thread records at a time.
std::vector<std::string>& notifications();

// Notification sinks to install with setSourceConfigApiFuncPtr: one appends the text to
// notifications(), the other drops it.
void recordNotification(std::string text);
void ignoreNotification(std::string text);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_NOTIFICATIONS_H_
