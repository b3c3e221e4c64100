// The version resources of the DLLs and the harness, read back as a host or Explorer reads them,
// with GetFileVersionInfo: the numbers and texts are the project's version.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "pmc_cfg_api/version.h"

namespace {
struct FileVersion {
  bool found = false;
  DWORD major = 0, minor = 0, patch = 0, build = 0;
  std::string fileVersion;   // the "FileVersion" text
  std::string productName;   // the "ProductName" text
  std::string originalName;  // the "OriginalFilename" text
};

std::string text(const std::vector<char>& block, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return "";
  }
  return std::string(value, length > 0 && value[length - 1] == '\0' ? length - 1 : length);
}

FileVersion readVersion(const std::string& path) {
  FileVersion version;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return version;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return version;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || fixed->dwSignature != 0xFEEF04BD) {
    return version;
  }
  version.found = true;
  version.major = HIWORD(fixed->dwFileVersionMS);
  version.minor = LOWORD(fixed->dwFileVersionMS);
  version.patch = HIWORD(fixed->dwFileVersionLS);
  version.build = LOWORD(fixed->dwFileVersionLS);
  version.fileVersion = text(block, "FileVersion");
  version.productName = text(block, "ProductName");
  version.originalName = text(block, "OriginalFilename");
  return version;
}

TEST(VersionResourceTest, EveryBinaryCarriesTheProjectsVersion) {
  const char* const binaries[] = {PMC_CFG_API_DLL, QEL_STANDIN_DLL, PMC_HOST_EXE};
  for (const char* path : binaries) {
    if (*path == '\0') continue;  // a build without the harness
    SCOPED_TRACE(path);
    const FileVersion version = readVersion(path);
    ASSERT_TRUE(version.found);
    EXPECT_EQ(version.major, static_cast<DWORD>(PMC_CFG_API_VERSION_MAJOR));
    EXPECT_EQ(version.minor, static_cast<DWORD>(PMC_CFG_API_VERSION_MINOR));
    EXPECT_EQ(version.patch, static_cast<DWORD>(PMC_CFG_API_VERSION_PATCH));
    EXPECT_EQ(version.build, 0u);
    EXPECT_EQ(version.fileVersion, PMC_CFG_API_VERSION_TEXT);
    EXPECT_EQ(version.productName, "pmc_cfg_api");
    const std::string file(path);
    EXPECT_EQ(version.originalName, file.substr(file.find_last_of("/\\") + 1));
  }
}
}  // namespace
