// The texts an editor holds open, found by any spelling of their files' paths.
#include "config/open_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace {
TEST(OpenTextsTest, ATextIsFoundByAnySpellingOfItsFilesPath) {
  pmc_test::TempDir dir;
  dir.makeDirectory("sub");
  const std::string root = dir.path().string();
  dir.write("a.xml", "<a/>");
  dir.write("b.xml", "<b/>");
  std::error_code error;
#if !defined(_WIN32)
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "link", error);
  ASSERT_FALSE(error);
#endif
  const std::vector<std::pair<std::string, std::string>> texts = {
      {root + "/a.xml", "first"}, {root + "/sub/../a.xml", "open"}, {root + "/new.xml", "new"}};
  const pmc_cfg_api::config::OpenTexts open(texts);
  const struct {
    std::string path;
    const char* text;  // null: read from disk
  } cases[] = {
    {root + "/a.xml", "open"},  // of two texts for one file, the later
    {root + "/./a.xml", "open"},
    {root + "/sub/../a.xml", "open"},
#if !defined(_WIN32)
    {root + "/link/a.xml", "open"},
#endif
    {root + "/new.xml", "new"},  // a file that is not there yet
    {root + "/b.xml", nullptr},
    {root + "/sub", nullptr},
    {root + "/sub/..", nullptr},
    {root + "/a.xml" + std::string(1, '\0') + ".bak", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string* found = open.find(c.path);
    if (c.text == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, c.text);
    }
  }
  EXPECT_EQ(pmc_cfg_api::config::OpenTexts().find(root + "/a.xml"), nullptr);
}
}  // namespace
