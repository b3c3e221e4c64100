/*
 * Makes, fills and removes a directory with a random name. The filesystem calls take an
 * error_code, and write and makeDirectory turn a failure into an empty text.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <system_error>

namespace pmc_test {
TempDir::TempDir(const std::string& prefix) {
  std::error_code error;
  std::random_device seed;
  std::mt19937_64 random(seed());
  root = std::filesystem::temp_directory_path(error) / (prefix + std::to_string(random()));
  std::filesystem::create_directories(root, error);
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

std::string TempDir::write(const std::string& relativePath, const std::string& text) const {
  const std::filesystem::path path = root / relativePath;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes the text, so a write that fails late, as on a full disk, shows in the state
  // tested next.
  file.close();
  return file ? path.string() : std::string();
}

std::string TempDir::makeDirectory(const std::string& relativePath) const {
  const std::filesystem::path path = root / relativePath;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // Looks at the outcome, since create_directories also answers false for a directory that was
  // there before.
  return std::filesystem::is_directory(path, error) ? path.string() : std::string();
}
}  // namespace pmc_test
