/*
 * Sends the host's log lines to a given sink or into one process-wide list. Neither class holds
 * state: each installs its sink when built and sets a null sink when destroyed, so an inner
 * object's end does not bring an outer one's sink back.
 */
#include "support/log_capture.h"

#include <utility>

namespace pmc_test {
namespace {
std::vector<LogLine>& capturedLines() {
  static std::vector<LogLine> lines;
  return lines;
}
}  // namespace

ScopedLogSink::ScopedLogSink() : ScopedLogSink([](int, const char*) {}) {}

ScopedLogSink::ScopedLogSink(qel::LogSink sink) { qel::setLogSink(std::move(sink)); }

ScopedLogSink::~ScopedLogSink() { qel::setLogSink(nullptr); }

LogCapture::LogCapture() {
  capturedLines().clear();
  qel::setLogSink([](int level, const char* text) { capturedLines().push_back({level, text}); });
}

LogCapture::~LogCapture() {
  // The sink goes first, so that no line arrives after the clearing.
  qel::setLogSink(nullptr);
  capturedLines().clear();
}

const std::vector<LogLine>& LogCapture::lines() const { return capturedLines(); }

bool LogCapture::contains(const std::string& part) const {
  for (const LogLine& line : capturedLines()) {
    if (line.text.find(part) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::clear() { capturedLines().clear(); }
}  // namespace pmc_test
