#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_CODE_ACTION_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_CODE_ACTION_H_

#include <rapidjson/document.h>

#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The answer to "textDocument/codeAction": the quick fixes of the diagnostics that `params`
// names, each a problem of the last check at a diagnostic's code and line with a sure fix that
// the document's text still allows.
void answerCodeActions(const Workspace& workspace, const rapidjson::Value* params,
                       JsonWriter& result);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_CODE_ACTION_H_
