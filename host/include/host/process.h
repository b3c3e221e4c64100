#ifndef QEL_STANDIN_PROCESS_H_
#define QEL_STANDIN_PROCESS_H_

#include <string>

#include "host/host_export.h"

namespace qel {
// Stand-in only: runs `command` through the system's shell (/bin/sh on POSIX, cmd /c on
// Windows) and waits for it to end. `output` receives everything it wrote to its standard output
// (its standard error stays the caller's unless the command redirects it), and `exitStatus` its
// exit status, or -1 when it did not exit normally (killed by a signal, say). Answers false, with
// `output` empty and `exitStatus` -1, when the command could not be started. On Windows the
// command is handed to cmd as it is written here, quotes included: cmd /c would otherwise drop
// the first and last quote of a command that begins with one.
QEL_STANDIN_EXPORT bool runCommand(const std::string& command, std::string& output,
                                   int& exitStatus);
}  // namespace qel

#endif  // QEL_STANDIN_PROCESS_H_
