#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_DIAGNOSTICS_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_DIAGNOSTICS_H_

#include <string>

#include "tools/lsp/check_scheduler.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/transport.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// Publishes what one check of `texts` found: no diagnostics for each document closed since the
// check before, then every problem of each open document, as the document's text places it.
void publishDiagnostics(FrameWriter& output, const Workspace& workspace,
                        const CheckedTexts& checked, const DocumentStore::Snapshot& texts);

// The URI of checks.md beside the harness, which the diagnostics link their rules to: in the
// build tree's source, or where the install puts the docs. Empty when there is none.
std::string findRulePage();
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_DIAGNOSTICS_H_
