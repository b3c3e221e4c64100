#include "host/debug_ctl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "shared_slot.h"

namespace {
// The installed sink; null: stderr. A call takes a counted reference to it, so a sink replaced
// while some thread is inside it lives until that call ends.
qel::SharedSlot<qel::LogSink>& installedSink() {
  static qel::SharedSlot<qel::LogSink> installed;
  return installed;
}
}  // namespace

EnvironmentCtl::EnvironmentCtl(const char* variableName) {
  const char* const name = variableName != nullptr ? variableName : "";
  const std::size_t length = std::strlen(name);
  if (length < sizeof shortName) {
    std::memcpy(shortName, name, length + 1);
  } else {
    longName = name;
  }
}

EnvironmentCtl::~EnvironmentCtl() = default;

std::string EnvironmentCtl::value() const {
#if defined(_MSC_VER)
  char* buffer = nullptr;
  size_t size = 0;
  if (_dupenv_s(&buffer, &size, variable()) != 0 || buffer == nullptr) return {};
  std::string text(buffer);
  std::free(buffer);
  return text;
#else
  const char* text = std::getenv(variable());
  return text != nullptr ? std::string(text) : std::string();
#endif
}

DebugCtl::DebugCtl(const char* variableName) : EnvironmentCtl(variableName) {}

DebugCtl::~DebugCtl() = default;

DebugCtl::operator bool() const {
#if defined(_MSC_VER)
  const std::string setting = value();
  return !setting.empty() && setting != "0";
#else
  // Read in place, so that a line of a switch that is off costs the lookup alone.
  const char* const setting = std::getenv(variable());
  return setting != nullptr && *setting != '\0' && std::strcmp(setting, "0") != 0;
#endif
}

void callLog(int level, const char* text) {
  if (text == nullptr) return;
  const std::shared_ptr<const qel::LogSink> sink = installedSink().get();
  // Called outside the lock: a sink that logs, or installs a sink, would otherwise deadlock.
  if (sink) {
    (*sink)(level, text);
    return;
  }
  std::fputs(text, stderr);
  std::fflush(stderr);
}

namespace qel {
void setLogSink(LogSink sink) {
  // The replaced sink is released after the slot's lock: what it captured may log as it goes.
  installedSink().set(sink ? std::make_shared<LogSink>(std::move(sink)) : nullptr);
}
}  // namespace qel
