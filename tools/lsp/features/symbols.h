#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_SYMBOLS_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_SYMBOLS_H_

#include <rapidjson/document.h>

#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The answer to "textDocument/documentSymbol": the outline of the open document of `params`.
// The top-level file's sources; a source's file: the source, and inside it its register sets
// (their registers, their fields), its scripts and its settings. Nested (DocumentSymbol) when
// the client takes that, else flat (SymbolInformation), each with its container's name.
void answerDocumentSymbols(const Workspace& workspace, const rapidjson::Value* params,
                           JsonWriter& result);

// The answer to "workspace/symbol": the sources, register sets, registers and fields of the tree
// the check reaches whose names hold the characters of the query in order, whatever their case;
// the closest first (the same name, then a part of it), at most maxWorkspaceSymbols.
void answerWorkspaceSymbols(const Workspace& workspace, const rapidjson::Value* params,
                            JsonWriter& result);
constexpr std::size_t maxWorkspaceSymbols = 256;
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_SYMBOLS_H_
