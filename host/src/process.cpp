#include "host/process.h"

#include <cstdio>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace qel {
bool runCommand(const std::string& command, std::string& output, int& exitStatus) {
  output.clear();
  exitStatus = -1;
#if defined(_WIN32)
  // cmd /c strips the outer pair of quotes from a line that starts with one, so a pair of our
  // own goes around the command and the command's own quotes survive.
  FILE* pipe = _popen(("\"" + command + "\"").c_str(), "r");
#else
  FILE* pipe = popen(command.c_str(), "r");
#endif
  if (pipe == nullptr) return false;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
#if defined(_WIN32)
  exitStatus = _pclose(pipe);  // the exit code itself, or -1 when the wait failed
#else
  const int status = pclose(pipe);
  exitStatus = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return true;
}
}  // namespace qel
