/*
 * Keeps the received notifications in one function-local list that is created on first use.
 */
#include "support/notifications.h"

#include <utility>

namespace pmc_test {
std::vector<std::string>& notifications() {
  static std::vector<std::string> received;
  return received;
}

void recordNotification(std::string text) { notifications().push_back(std::move(text)); }

void ignoreNotification(std::string) {}
}  // namespace pmc_test
