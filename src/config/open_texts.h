#ifndef PMC_CFG_API_SRC_CONFIG_OPEN_TEXTS_H_
#define PMC_CFG_API_SRC_CONFIG_OPEN_TEXTS_H_

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pmc_cfg_api::config {
// Texts that the check reads in place of files: those an editor holds open, unsaved. A file is
// found by its path made canonical (std::filesystem::weakly_canonical), so that two spellings of
// one path name one file; without texts nothing is made canonical. Throws nothing but
// std::bad_alloc.
class OpenTexts {
 public:
  OpenTexts() = default;
  // Pairs of a file's path and the text to read in its place; of two pairs for one file the
  // later wins. A path that holds a NUL names no file, and its text is never read.
  explicit OpenTexts(const std::vector<std::pair<std::string, std::string>>& texts);

  // The text to read in place of the file at `path`, or null when it is read from disk. Outside
  // Windows only a path whose file name is that of a text is made canonical: a canonical path
  // ends with the file's own name, so a check of thousands of files with a few texts makes a
  // few paths canonical, not thousands (a symbolic link to a text's file under another name is
  // read from disk). Windows' names match regardless of case and by their short forms, so there
  // every path is made canonical.
  const std::string* find(const std::string& path) const;

 private:
  std::vector<std::pair<std::string, const std::string*>> byPath;  // canonical path, text
  std::set<std::string, std::less<>> fileNames;                    // of the canonical paths
};
}  // namespace pmc_cfg_api::config

#endif  // PMC_CFG_API_SRC_CONFIG_OPEN_TEXTS_H_
