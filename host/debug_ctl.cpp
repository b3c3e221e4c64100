#include "host/debug_ctl.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
qel::LogSink& logSink() {
  static qel::LogSink sink;
  return sink;
}
}  // namespace

EnvironmentCtl::EnvironmentCtl(const char* variableName)
    : variable(variableName != nullptr ? variableName : "") {}

EnvironmentCtl::~EnvironmentCtl() = default;

std::string EnvironmentCtl::value() const {
#if defined(_MSC_VER)
  char* buffer = nullptr;
  size_t size = 0;
  if (_dupenv_s(&buffer, &size, variable.c_str()) != 0 || buffer == nullptr) return {};
  std::string text(buffer);
  std::free(buffer);
  return text;
#else
  const char* text = std::getenv(variable.c_str());
  return text != nullptr ? std::string(text) : std::string();
#endif
}

DebugCtl::DebugCtl(const char* variableName) : EnvironmentCtl(variableName) {}

DebugCtl::~DebugCtl() = default;

DebugCtl::operator bool() const {
  const std::string setting = value();
  return !setting.empty() && setting != "0";
}

void callLog(int level, const char* text) {
  if (text == nullptr) return;
  const qel::LogSink& sink = logSink();
  if (sink) {
    sink(level, text);
    return;
  }
  std::fputs(text, stderr);
  std::fflush(stderr);
}

namespace qel {
void setLogSink(LogSink sink) { logSink() = std::move(sink); }
}  // namespace qel
