// The directory of the host process's executable as Windows names it: drive letter and colon,
// then the directory with its leading and trailing backslash.
#include "util/executable_directory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {
constexpr const char* executableName = "windows_paths_test.exe";
constexpr const char* answerFileVariable = "PMC_TEST_EXECUTABLE_DIRECTORY_ANSWER";

// `directory` in Windows' own spelling, ending with a backslash.
std::string windowsDirectory(const std::filesystem::path& directory) {
  return std::filesystem::absolute(directory).make_preferred().string() + "\\";
}

TEST(ExecutableDirectoryTest, AnswersDriveAndDirectoryOfThisExecutable) {
  const std::string directory = pmc_cfg_api::getExecutableDirectory();
  ASSERT_GE(directory.size(), 4u) << directory;
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(directory[0]))) << directory;
  EXPECT_EQ(directory.substr(1, 2), ":\\") << directory;
  EXPECT_EQ(directory.back(), '\\') << directory;
  EXPECT_EQ(directory.find('/'), std::string::npos) << directory;
  EXPECT_EQ(directory, windowsDirectory(PMC_TEST_EXECUTABLE_DIR));
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_regular_file(directory + executableName, error)) << directory;
}

// Run only by the next test, in a copy of this executable: writes the answer to the file that
// the variable names.
TEST(ExecutableDirectoryTest, DISABLED_WriteAnswer) {
  const char* answerFile = std::getenv(answerFileVariable);
  ASSERT_NE(answerFile, nullptr);
  std::ofstream(answerFile, std::ios::binary) << pmc_cfg_api::getExecutableDirectory();
}

TEST(ExecutableDirectoryTest, InstallationPathWithBlanksAndDotsIsKeptWhole) {
  // Installed tools live in folders such as "C:\Program Files\Vendor Tool 2.1\bin": blanks and
  // dots in the directory must not be taken for the file name or its extension.
  const pmc_test::TempDir temp;
  const std::filesystem::path copyDirectory = temp.path() / "Vendor Tool 2.1" / "bin.x64";
  std::filesystem::create_directories(copyDirectory);
  for (const auto& entry : std::filesystem::directory_iterator(PMC_TEST_EXECUTABLE_DIR)) {
    const std::filesystem::path file = entry.path();
    if (file.extension() == ".dll" || file.filename() == executableName) {
      std::filesystem::copy_file(file, copyDirectory / file.filename());
    }
  }
  const std::string answerFile = (temp.path() / "answer.txt").string();
  const pmc_test::ScopedEnv answerTo(answerFileVariable, answerFile.c_str());

  const std::string copy = (copyDirectory / executableName).make_preferred().string();
  const std::string arguments =
      "--gtest_also_run_disabled_tests --gtest_filter=ExecutableDirectoryTest.DISABLED_WriteAnswer";
  // cmd /c drops the outer pair of quotes.
  const std::string command = "\"\"" + copy + "\" " + arguments + " > NUL\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream answer(answerFile, std::ios::binary);
  const std::string directory{std::istreambuf_iterator<char>(answer),
                              std::istreambuf_iterator<char>()};
  EXPECT_EQ(directory, windowsDirectory(copyDirectory));
}
}  // namespace
