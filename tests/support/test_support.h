#ifndef PMC_CFG_API_TESTS_SUPPORT_TEST_SUPPORT_H_
#define PMC_CFG_API_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/target_access.h"
#include "host/target_config.h"
#include "host/zephalon_api.h"

namespace pmc_test {
// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root; }
  // Writes `text` to `relativePath` (directories created as needed); answers the full path.
  std::string write(const std::string& relativePath, const std::string& text) const;

 private:
  std::filesystem::path root;
};

// Sets an environment variable for the life of the object, then restores its old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // null value: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name;
  bool hadValue;
  std::string oldValue;
};

// Turns both log switches on or off for the life of the object.
class ScopedLogSwitches {
 public:
  ScopedLogSwitches(bool api, bool sources);

 private:
  ScopedEnv apiSwitch;
  ScopedEnv sourceSwitch;
};

struct LogLine {
  int level;
  std::string text;
};

// Collects every callLog line while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const;
  // True when some line's text contains `part`.
  bool contains(const std::string& part) const;
  void clear();
};

// A host: its API object, a simulated target behind the target configuration service, and
// target access. Without a converter unless `withPython`.
struct HostFixture {
  explicit HostFixture(bool withPython = false);

  qel::TargetConfig targetConfig;
  std::shared_ptr<qel::SimulatedTargetAccess> targetAccess;
  qel::ZephalonApi api;
};

// A request for the API object, with `arguments` (a JSON text) carried as a JSON string.
std::string request(const std::string& requestType, const std::string& arguments);

// Every notification the plug-in sends while installed as its sink.
std::vector<std::string>& notifications();
void recordNotification(std::string text);
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_TEST_SUPPORT_H_
