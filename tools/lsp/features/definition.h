#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_DEFINITION_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_DEFINITION_H_

#include <rapidjson/document.h>

#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The answer to "textDocument/definition": the file that a name under the position of `params`
// leads to, as the last check found it: a source's file from its "configPath" in the top-level
// file, a script from its "name" in a source's file; null for any other position.
void answerDefinition(const Workspace& workspace, const rapidjson::Value* params,
                      JsonWriter& result);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_DEFINITION_H_
