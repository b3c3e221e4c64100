#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_HOVER_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_HOVER_H_

#include <rapidjson/document.h>

#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The answer to "textDocument/hover": the description of what stands at the position of
// `params`, as Markdown; null where the format describes nothing there.
void answerHover(const Workspace& workspace, const rapidjson::Value* params, JsonWriter& result);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_HOVER_H_
