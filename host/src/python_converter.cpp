/*
 * Runs a script task by writing its text to a temporary file, passing that to the interpreter and
 * reporting what the process printed. Success means the process started and exited with status 0;
 * removal of the file is attempted in either case.
 */
#include "host/python_converter.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include "host/process.h"

namespace qel {
namespace {
// A new file in the temporary directory whose name holds only letters, digits and '_', so that
// it can stand in a command line unquoted.
std::filesystem::path writeScriptFile(const std::string& text) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::random_device seed;
  std::mt19937_64 random(seed());
  // A name already taken, or a file that cannot be opened or written, uses up one of 16 tries;
  // after the last, an empty path reports the failure.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path path =
        directory / ("pmc_host_script_" + std::to_string(random()) + ".py");
    if (std::filesystem::exists(path, error)) continue;
    std::ofstream file(path, std::ios::binary);
    if (!file) continue;
    file << text;
    // Closing flushes the buffered text, so a write that fails only now still shows in the test
    // below.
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
      // The redirection puts the script's error output, such as a traceback, into the same report.
      const std::string command = interpreter + " \"" + path.string() + "\" 2>&1";
      int exitStatus = -1;
      if (runCommand(command, output, exitStatus)) {
        applied = exitStatus == 0;
      } else {
        output = "cannot start " + interpreter;
      }
      std::error_code error;
      std::filesystem::remove(path, error);
    }
  }
  if (message != nullptr) *message = output;
  return applied;
}
}  // namespace qel
