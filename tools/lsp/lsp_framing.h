#ifndef PMC_CFG_API_TOOLS_LSP_LSP_FRAMING_H_
#define PMC_CFG_API_TOOLS_LSP_LSP_FRAMING_H_

// The framing of the language server's messages now lives in transport.h; this name stays for
// the includers that still use it.
#include "tools/lsp/transport.h"

#endif  // PMC_CFG_API_TOOLS_LSP_LSP_FRAMING_H_
