// The generated Python script on Windows: the narrow path of the script file is ANSI text, and
// the script is UTF-8, so the directory and the module are written as the characters the ANSI
// code page gives them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/collateral_manager.h"
#include "host/configuration.h"
#include "pmc/trace_source.h"
#include "support/configuration_tasks.h"
#include "support/host_fixture.h"
#include "support/scoped_collateral_root.h"
#include "support/source_xml.h"
#include "support/temp_dir.h"

namespace {
// What bytes 0xE9 and 0xE0 are in an ANSI code page where both are letters, in UTF-8.
struct AnsiLetters {
  UINT codePage;
  const char* e9;
  const char* e0;
};
constexpr AnsiLetters ansiLetters[] = {
    {1250, "\xC3\xA9", "\xC5\x95"},  // é ŕ
    {1251, "\xD0\xB9", "\xD0\xB0"},  // й а
    {1252, "\xC3\xA9", "\xC3\xA0"},  // é à
    {1253, "\xCE\xB9", "\xCE\xB0"},  // ι ΰ
    {1254, "\xC3\xA9", "\xC3\xA0"},  // é à
    {1255, "\xD7\x99", "\xD7\x90"},  // י א
    {1256, "\xC3\xA9", "\xC3\xA0"},  // é à
    {1257, "\xC3\xA9", "\xC4\x85"},  // é ą
    {1258, "\xC3\xA9", "\xC3\xA0"},  // é à
};

// `text` with each backslash doubled, as a Python string literal holds it.
std::string doubledBackslashes(const std::string& text) {
  std::string doubled;
  for (const char c : text) {
    doubled += c;
    if (c == '\\') doubled += c;
  }
  return doubled;
}

TEST(WindowsScriptTextTest, AnAnsiDirectoryAndModuleAreWrittenAsUtf8) {
  const AnsiLetters* letters = nullptr;
  for (const AnsiLetters& candidate : ansiLetters) {
    if (candidate.codePage == GetACP()) letters = &candidate;
  }
  if (letters == nullptr) GTEST_SKIP() << "no expectation for ANSI code page " << GetACP();

  const pmc_test::TempDir dir;
  dir.write("collateral/caf\xE9/d\xE9j\xE0.py", "def enable():\n    pass\n");
  const pmc_test::ScopedCollateralRoot collateral(
      dir.path() / "collateral", QEL::SHARED::CollateralBaseLocation{"caf\xE9", "", "", ""});
  pmc_test::HostFixture host{pmc_test::ScriptRunner::idle};
  const std::string xml =
      pmc_test::sourceXml("pmc", pmc_test::scriptElement("d\xE9j\xE0.py", "enable", "disable"));
  pmc_cfg_api::TraceSource source;
  ASSERT_TRUE(source.initialize("pmc", dir.write("pmc.xml", xml), &host.api));
  ASSERT_TRUE(source.updateFromJson(R"({"enabled":1,"panelEnabled":1})"));
  const qel::Configuration enable = source.getConfig(2);
  const qel::CfgMsg* script = pmc_test::onlyScriptTask(enable);
  ASSERT_NE(script, nullptr);
  const std::string directory =
      doubledBackslashes((dir.path() / "collateral").string() + "\\caf") + letters->e9;
  EXPECT_EQ(script->message(),
            "import sys\n"
            "sys.path.append(\"" +
                directory +
                "\")\n"
                "if 'pmc' in sys.modules:\n"
                "   reload(pmc)\n"
                "else:\n"
                "   import d" +
                letters->e9 + "j" + letters->e0 +
                " as pmc\n"
                "pmc.enable()\n");
}
}  // namespace
