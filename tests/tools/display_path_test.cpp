// The paths that the check's outputs print: relative to the current folder when the file lies
// under it, absolute otherwise, as compilers print them.
#include "tools/render/display_path.h"

#include <gtest/gtest.h>

namespace {
struct Case {
  const char* path;
  const char* currentFolder;
  const char* shown;
};

void expectShown(const Case* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.path) + " in " + c.currentFolder);
    EXPECT_EQ(pmc_harness::displayPath(c.path, c.currentFolder), c.shown);
  }
}

#ifdef _WIN32
TEST(DisplayPathTest, IsRelativeUnderTheCurrentFolderAndAbsoluteElsewhere) {
  const Case cases[] = {
      {"C:\\work\\tree\\top.xml", "C:\\work\\tree", "top.xml"},
      {"C:/work/tree/sub/pmc.xml", "C:\\work\\tree", "sub\\pmc.xml"},
      {"C:\\work\\other\\top.xml", "C:\\work\\tree", "C:\\work\\other\\top.xml"},
      {"D:\\work\\tree\\top.xml", "C:\\work\\tree", "D:\\work\\tree\\top.xml"},
      {"..\\other\\top.xml", "C:\\work\\tree", "C:\\work\\other\\top.xml"},
  };
  expectShown(cases, sizeof cases / sizeof cases[0]);
}
#else
TEST(DisplayPathTest, IsRelativeUnderTheCurrentFolderAndAbsoluteElsewhere) {
  const Case cases[] = {
      {"/work/tree/top.xml", "/work/tree", "top.xml"},
      {"/work/tree/sub/pmc.xml", "/work/tree", "sub/pmc.xml"},
      {"/work/tree/top.xml", "/work/tree/", "top.xml"},
      {"/work/tree/./sub//pmc.xml", "/work/tree", "sub/pmc.xml"},
      {"/work/tree", "/work/tree", "."},
      {"/top.xml", "/", "top.xml"},
      // Beside or above the folder, and a folder whose name only starts like it.
      {"/work/other/top.xml", "/work/tree", "/work/other/top.xml"},
      {"/work/tree/../other/top.xml", "/work/tree", "/work/other/top.xml"},
      {"/work/treehouse/top.xml", "/work/tree", "/work/treehouse/top.xml"},
      {"/work/top.xml", "/work/tree/sub", "/work/top.xml"},
      // A relative path stands for one under the current folder, or above it with "..".
      {"top.xml", "/work/tree", "top.xml"},
      {"./sub/pmc.xml", "/work/tree", "sub/pmc.xml"},
      {"../other/top.xml", "/work/tree", "/work/other/top.xml"},
      {"sub/../../top.xml", "/work/tree", "/work/top.xml"},
      // No folder to be relative to, and no path.
      {"/work/tree/top.xml", "", "/work/tree/top.xml"},
      {"top.xml", "relative/folder", "top.xml"},
      {"", "/work/tree", ""},
  };
  expectShown(cases, sizeof cases / sizeof cases[0]);
}
#endif
}  // namespace
