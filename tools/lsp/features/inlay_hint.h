#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_INLAY_HINT_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_INLAY_HINT_H_

#include <rapidjson/document.h>

#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The answer to "textDocument/inlayHint": after the value of each register of the document that
// has fields, a hint with the value decoded into them ("EN_DBG_MSG=0 OTHER=1"); an empty list for
// a document that is not open or holds no such register.
void answerInlayHints(const Workspace& workspace, const rapidjson::Value* params,
                      JsonWriter& result);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_INLAY_HINT_H_
