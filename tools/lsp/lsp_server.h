#ifndef PMC_CFG_API_TOOLS_LSP_LSP_SERVER_H_
#define PMC_CFG_API_TOOLS_LSP_LSP_SERVER_H_

#include <cstdio>

#include "tools/host_sim/plugin_loader.h"
#include "tools/host_sim/session_options.h"
#include "tools/lsp/transport.h"

namespace pmc_harness {
// `pmc-host lsp`: a language server on `input` and `output` that checks the workspace's
// configuration files, with the documents the editor holds open read as the editor has them,
// and publishes every problem of an open document as a diagnostic. Nothing but the protocol's
// messages goes to `output`; the plug-in's log lines and the server's own go to standard error.
// Answers the exit status: 0 after "shutdown" then "exit", 1 for an "exit" without "shutdown",
// an input that ends without "exit", or a stream that cannot be followed.
int runLanguageServer(const SessionOptions& options, const EntryPoints& entryPoints,
                      FrameReader& input, std::FILE* output);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_LSP_LSP_SERVER_H_
