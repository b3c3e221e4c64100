#include "host/python_converter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace qel {
namespace {
#if defined(_WIN32)
FILE* openPipe(const std::string& command) { return _popen(command.c_str(), "r"); }
int closePipe(FILE* pipe) { return _pclose(pipe); }
bool exitedCleanly(int status) { return status == 0; }
#else
FILE* openPipe(const std::string& command) { return popen(command.c_str(), "r"); }
int closePipe(FILE* pipe) { return pclose(pipe); }
bool exitedCleanly(int status) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// A new file in the temporary directory whose name holds only letters, digits and '_', so that
// it can stand in a command line unquoted.
std::filesystem::path writeScriptFile(const std::string& text) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path path =
        directory / ("pmc_host_script_" + std::to_string(random()) + ".py");
    if (std::filesystem::exists(path, error)) continue;
    std::ofstream file(path, std::ios::binary);
    if (!file) continue;
    file << text;
    file.close();
    if (file) return path;
  }
  return {};
}
}  // namespace

PythonConverter::PythonConverter(std::string interpreter) : interpreter(std::move(interpreter)) {}
PythonConverter::~PythonConverter() = default;

bool PythonConverter::convert(CfgTask& task, std::string* message) {
  const auto* script = dynamic_cast<CfgMsg*>(&task);
  std::string output;
  bool applied = false;
  if (script == nullptr) {
    output = "not a script task";
  } else {
    const std::filesystem::path path = writeScriptFile(script->message());
    if (path.empty()) {
      output = "cannot write the script to a temporary file";
    } else {
      const std::string command = interpreter + " \"" + path.string() + "\" 2>&1";
      FILE* pipe = openPipe(command);
      if (pipe == nullptr) {
        output = "cannot start " + interpreter;
      } else {
        char buffer[4096];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
          output.append(buffer, count);
        applied = exitedCleanly(closePipe(pipe));
      }
      std::error_code error;
      std::filesystem::remove(path, error);
    }
  }
  if (message != nullptr) *message = output;
  return applied;
}
}  // namespace qel
