/*
 * Gives tests their surroundings: temporary directories, environment variables, log capture, a
 * simulated host and message texts. The scoped classes undo their effect when destroyed, so their
 * lifetime marks where it holds. Log lines and notifications lie in process-wide lists; LogCapture
 * empties its own at both ends of its life, while notifications stay until a test clears them.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include "host/debug_ctl.h"
#include "host/python_converter.h"

namespace pmc_test {
namespace {
void setEnv(const std::string& name, const char* value) {
#if defined(_WIN32)
  // On Windows an empty value removes the variable, so null and "" have the same effect here.
  _putenv_s(name.c_str(), value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

std::vector<LogLine>& capturedLines() {
  static std::vector<LogLine> lines;
  return lines;
}
}  // namespace

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // These forms throw on failure, so a test without its directory stops here; the destructor uses
  // the error_code form because it must not throw.
  root = std::filesystem::temp_directory_path() / ("pmc_test_" + std::to_string(random()));
  std::filesystem::create_directories(root);
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

std::string TempDir::write(const std::string& relativePath, const std::string& text) const {
  const std::filesystem::path path = root / relativePath;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

ScopedEnv::ScopedEnv(const char* variable, const char* value) : name(variable), hadValue(false) {
  if (const char* old = std::getenv(variable)) {
    hadValue = true;
    oldValue = old;
  }
  setEnv(name, value);
}

ScopedEnv::~ScopedEnv() { setEnv(name, hadValue ? oldValue.c_str() : nullptr); }

ScopedLogSwitches::ScopedLogSwitches(bool api, bool sources)
    : apiSwitch("TRACE_SRC_CFG_API_DEBUG_PMC", api ? "1" : nullptr),
      sourceSwitch("TRACE_SRC_DEBUG_PMC", sources ? "1" : nullptr) {}

LogCapture::LogCapture() {
  capturedLines().clear();
  qel::setLogSink([](int level, const char* text) { capturedLines().push_back({level, text}); });
}

LogCapture::~LogCapture() {
  // Taking the sink away first keeps later lines out of the list being cleared.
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

HostFixture::HostFixture(bool withPython)
    : targetAccess(std::make_shared<qel::SimulatedTargetAccess>(true, 1)) {
  if (withPython) {
    targetConfig.addConverter("PythonConverter", std::make_unique<qel::PythonConverter>());
  }
  api.targetConfig = &targetConfig;
  api.setTargetAccess(targetAccess);
}

std::string request(const std::string& requestType, const std::string& arguments) {
  std::string escaped;
  for (const char c : arguments) {
    // A quote or backslash gets a backslash before it: {"a":1} becomes {\"a\":1}. Other characters
    // pass unchanged, so the arguments must hold no raw control characters.
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"recipient":"pmc_cfg_api","requestType":")" + requestType +
         R"(","requestArguments":")" + escaped + "\"}";
}

std::vector<std::string>& notifications() {
  static std::vector<std::string> received;
  return received;
}

void recordNotification(std::string text) { notifications().push_back(std::move(text)); }
}  // namespace pmc_test
