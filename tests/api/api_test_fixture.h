#ifndef PMC_CFG_API_TESTS_API_API_TEST_FIXTURE_H_
#define PMC_CFG_API_TESTS_API_API_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/collateral_manager.h"
#include "pmc_cfg_api/entry_points.h"
#include "pmc_cfg_api/trace_source_config_api.h"
#include "support/test_support.h"

namespace pmc_api_test {
// A PMC source file in register mode: one register set holding "PMC_CFG" with its debug-message
// enable field. `extra` goes inside the "trace_source" element, after the set.
inline std::string registerSourceXml(const std::string& name, const std::string& extra = "") {
  return "<trace_source name=\"" + name +
         "\">\n"
         "  <register_set name=\"PMC_MMIO\" valid=\"1\">\n"
         "    <register name=\"PMC_CFG\" offset=\"0x18\" value=\"0x0\">\n"
         "      <field name=\"EN_DBG_MSG\" lsb=\"20\" width=\"1\"/>\n"
         "    </register>\n"
         "  </register_set>\n" +
         extra + "</trace_source>\n";
}

using pmc_test::request;

// A log line taken apart: "[DEBUG] <function>:<line> <body>\n".
struct LogEntry {
  int level;
  std::string prefix;  // "[DEBUG] " or "[ERROR] "
  std::string function;
  std::string number;
  std::string body;  // without the final newline
};

// Splits `text` into its fields; false when it does not have the layout of a log line.
inline bool splitLogLine(int level, const std::string& text, LogEntry& entry) {
  entry.level = level;
  if (text.size() < 8 || text.back() != '\n') return false;
  entry.prefix = text.substr(0, 8);
  if (entry.prefix != "[DEBUG] " && entry.prefix != "[ERROR] ") return false;
  // Function fields hold "::" but never a colon followed by a digit.
  std::size_t colon = 8;
  while (true) {
    colon = text.find(':', colon);
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    if (text[colon + 1] >= '0' && text[colon + 1] <= '9') break;
    ++colon;
  }
  const std::size_t blank = text.find(' ', colon);
  if (blank == std::string::npos) return false;
  entry.function = text.substr(8, colon - 8);
  entry.number = text.substr(colon + 1, blank - colon - 1);
  entry.body = text.substr(blank + 1, text.size() - blank - 2);
  return true;
}

// Whether `number` is a positive decimal written without leading zeros or blanks.
inline bool isLineNumber(const std::string& number) {
  if (number.empty() || number[0] == '0') return false;
  for (const char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Every captured line as "[DEBUG] <function> <body>", the line number left out. Each line is
// checked on the way: its layout, its number field, and level 1 for debug, 4 for error lines.
inline std::vector<std::string> logEntries(const pmc_test::LogCapture& capture) {
  std::vector<std::string> entries;
  for (const pmc_test::LogLine& line : capture.lines()) {
    LogEntry entry;
    if (!splitLogLine(line.level, line.text, entry)) {
      ADD_FAILURE() << "not a log line: \"" << line.text << "\"";
      continue;
    }
    EXPECT_TRUE(isLineNumber(entry.number)) << line.text;
    EXPECT_EQ(line.level, entry.prefix == "[DEBUG] " ? 1 : 4) << line.text;
    entries.push_back(entry.prefix + entry.function + " " + entry.body);
  }
  return entries;
}

inline bool hasEntry(const std::vector<std::string>& entries, const std::string& entry) {
  for (const std::string& candidate : entries) {
    if (candidate == entry) return true;
  }
  return false;
}

inline bool anyEntryContains(const std::vector<std::string>& entries, const std::string& part) {
  for (const std::string& candidate : entries) {
    if (candidate.find(part) != std::string::npos) return true;
  }
  return false;
}

// The process-wide state an API test may change (central collateral manager, notification sink,
// recorded notifications) is cleared before and after each test, and both log switches are off
// unless a test turns them on. Files go into a temporary tree laid out like an installation:
// <temp>/bin/ stands for the executable's directory and <temp>/cfg/ is the configuration
// directory "cfg" next to it.
class ApiTest : public ::testing::Test {
 protected:
  ApiTest() { std::filesystem::create_directories(temp.path() / "bin"); }

  void SetUp() override { resetProcessState(); }
  void TearDown() override { resetProcessState(); }

  static void resetProcessState() {
    QEL::SHARED::CentralCollateralManager::setInstance(nullptr);
    setSourceConfigApiFuncPtr(nullptr);
    pmc_test::notifications().clear();
  }

  std::string baseDir() const { return (temp.path() / "bin").string() + "/"; }

  // Writes a file below the configuration directory; answers its full path.
  std::string writeConfig(const std::string& relativePath, const std::string& text) const {
    return temp.write("cfg/" + relativePath, text);
  }

  // An API object in directory mode on the configuration directory, holding the host's API.
  std::unique_ptr<pmc_cfg_api::TraceSourceConfigApi> makeApi(
      const std::string& topFile = "top.xml") {
    auto api = std::make_unique<pmc_cfg_api::TraceSourceConfigApi>(baseDir(), "cfg", topFile);
    api->setZephalonApi(&host.api);
    return api;
  }

  // Installs a central collateral manager that finds files directly below the temporary root.
  void useCentralCollateral() const {
    QEL::SHARED::CentralCollateralManager::setInstance(
        std::make_shared<QEL::SHARED::CollateralManager>(temp.path().string(), false,
                                                         QEL::SHARED::CollateralBaseLocation{}));
  }

  pmc_test::ScopedLogSwitches quiet{false, false};
  pmc_test::TempDir temp;
  pmc_test::HostFixture host;
};
}  // namespace pmc_api_test

#endif  // PMC_CFG_API_TESTS_API_API_TEST_FIXTURE_H_
