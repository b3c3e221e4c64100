// Runs a fuzz target over inputs without libFuzzer, so that any compiler builds the targets and
// ctest replays their corpora: each argument is an input file or a directory whose regular files
// are inputs, run in name order. The target aborts on a broken invariant; this program answers
// 1 when an input cannot be read or none was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
// The inputs an argument names, sorted; false when it names neither a file nor a directory.
bool collectInputs(const std::filesystem::path& argument,
                   std::vector<std::filesystem::path>& inputs) {
  std::error_code error;
  if (std::filesystem::is_regular_file(argument, error)) {
    inputs.push_back(argument);
    return true;
  }
  if (!std::filesystem::is_directory(argument, error)) return false;
  std::vector<std::filesystem::path> found;
  for (std::filesystem::directory_iterator entry(argument, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->is_regular_file(error)) found.push_back(entry->path());
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return !error;
}

bool runInput(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  // A zero-sized input is run from a valid, non-null pointer, as libFuzzer does.
  const std::uint8_t none = 0;
  LLVMFuzzerTestOneInput(
      bytes.empty() ? &none : reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collectInputs(argv[i], inputs)) {
      std::fprintf(stderr, "replay: no input file or directory: %s\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s INPUT_FILE_OR_DIRECTORY...\n", argc > 0 ? argv[0] : "replay");
    return 1;
  }
  for (const std::filesystem::path& input : inputs) {
    if (!runInput(input)) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.string().c_str());
      return 1;
    }
  }
  std::printf("replay: %lu input(s) run\n", static_cast<unsigned long>(inputs.size()));
  return 0;
}
