#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_COMPLETION_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_COMPLETION_H_

#include <rapidjson/document.h>

#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The answer to "textDocument/completion": what may be written at the position of `params`.
void answerCompletion(const Workspace& workspace, const rapidjson::Value* params,
                      JsonWriter& result);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_COMPLETION_H_
