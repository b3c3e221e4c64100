// The version a loaded plug-in answers, and what pmc-host --version prints of it.

#include "pmc_cfg_api/version.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin_library.h"
#include "pmc_cfg_api/entry_points.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace {
const std::string pluginPath = PMC_CFG_API_LIBRARY;
// Joined from the three numeric macros, so 1, 2 and 3 would give "1.2.3"; the harness's output is
// matched against it too.
const std::string expectedVersion = std::to_string(PMC_CFG_API_VERSION_MAJOR) + "." +
                                    std::to_string(PMC_CFG_API_VERSION_MINOR) + "." +
                                    std::to_string(PMC_CFG_API_VERSION_PATCH);

TEST(VersionTest, TheLoadedPluginAnswersTheVersionOfItsHeaders) {
  // The function pointer found below is valid only while this object keeps the library loaded, so
  // it must outlive every call to it.
  pmc_release_test::PluginLibrary library(pluginPath);
  ASSERT_TRUE(library.loaded()) << pluginPath;
  const auto version =
      library.find<pmc_cfg_api::GetSourceConfigApiVersionFn>("getSourceConfigApiVersion");
  ASSERT_NE(version, nullptr);
  // Starting at -1 makes a number that the call leaves unwritten fail its comparison below.
  int major = -1;
  int minor = -1;
  int patch = -1;
  // The later call with three nulls is compared with this pointer by address, so equal characters
  // in another buffer would not pass.
  const char* text = version(&major, &minor, &patch);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text, expectedVersion);
  // The std::string makes this a comparison of characters; two plain C strings would be compared
  // by address. With the check above, it also holds the header's text to its three numbers.
  EXPECT_EQ(text, std::string(PMC_CFG_API_VERSION_TEXT));
  EXPECT_EQ(major, PMC_CFG_API_VERSION_MAJOR);
  EXPECT_EQ(minor, PMC_CFG_API_VERSION_MINOR);
  EXPECT_EQ(patch, PMC_CFG_API_VERSION_PATCH);
  // A host that wants only the text, or only one number, passes null for the rest.
  EXPECT_EQ(version(nullptr, nullptr, nullptr), text);
  int onlyMinor = -1;
  version(nullptr, &onlyMinor, nullptr);
  EXPECT_EQ(onlyMinor, PMC_CFG_API_VERSION_MINOR);
}

#if defined(PMC_HOST_EXE)
struct VersionRun {
  int status;
  std::string out;
};

// An empty `plugin` leaves out the --plugin option, so the harness chooses the library itself. The
// paths are quoted so that a blank in one does not split it.
VersionRun runVersion(const std::string& plugin) {
  pmc_test::TempDir directory;
  const std::string errorPath = (directory.path() / "stderr.txt").string();
  std::string command = "\"" PMC_HOST_EXE "\" --version";
  if (!plugin.empty()) command += " --plugin \"" + plugin + "\"";
  const pmc_test::ShellRun run = pmc_test::runShellCommand(command, errorPath);
  std::string out = run.out;
  // Drops each carriage return, so "a\r\nb\r\n" becomes "a\nb\n" and the same expected text serves
  // where lines end in "\r\n".
  for (std::size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r')) {
    out.erase(at, 1);
  }
  return {run.status, out};
}

TEST(VersionTest, TheHarnessPrintsItsVersionAndThatOfThePluginItLoads) {
  const VersionRun run = runVersion(pluginPath);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "pmc-host " + expectedVersion + "\nplug-in " + pluginPath + ": pmc_cfg_api " +
                         expectedVersion + "\n");
  // Without --plugin, the plug-in beside the harness (its SONAME on Linux).
  const VersionRun besideIt = runVersion("");
  // Only the end of the plug-in's line is matched, since the path before it is the harness's own
  // choice.
  EXPECT_EQ(besideIt.status, 0);
  EXPECT_NE(besideIt.out.find(": pmc_cfg_api " + expectedVersion + "\n"), std::string::npos)
      << besideIt.out;
}

TEST(VersionTest, TheHarnessSaysWhenAPluginCannotTellItsVersion) {
#if defined(PMC_NO_VERSION_PLUGIN)
  const VersionRun older = runVersion(PMC_NO_VERSION_PLUGIN);
  EXPECT_EQ(older.status, 0);
  EXPECT_EQ(older.out, "pmc-host " + expectedVersion +
                           "\nplug-in " PMC_NO_VERSION_PLUGIN
                           ": version unknown (no getSourceConfigApiVersion)\n");
#endif
  // A library that cannot be loaded is a usage error, after the harness's own version.
  const VersionRun missing = runVersion(pluginPath + ".missing");
  // The exact match below also requires that no plug-in line follows the harness's version.
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "pmc-host " + expectedVersion + "\n");
}
#endif
}  // namespace
