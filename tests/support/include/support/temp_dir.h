#ifndef PMC_CFG_API_TESTS_SUPPORT_TEMP_DIR_H_
#define PMC_CFG_API_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <string>

namespace pmc_test {
// A fresh directory below the system's temporary directory, named `prefix` and a random number,
// removed with everything in it. Nothing here throws: when the directory cannot be made, path()
// names one that does not exist, and every write into it fails.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "pmc_test_");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root; }
  // Writes `text` as bytes to `relativePath`, making the directories it needs, and replacing the
  // file if there is one. Answers the file's full path, or an empty text when it cannot.
  std::string write(const std::string& relativePath, const std::string& text) const;
  // Makes the directory `relativePath` and those above it. Answers its full path, or an empty
  // text when it cannot.
  std::string makeDirectory(const std::string& relativePath) const;

 private:
  std::filesystem::path root;
};
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_TEMP_DIR_H_
