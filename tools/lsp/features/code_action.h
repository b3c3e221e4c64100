#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_CODE_ACTION_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_CODE_ACTION_H_

#include <rapidjson/document.h>

#include <string>

#include "tools/check/fix_files.h"
#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// The answer to "textDocument/codeAction": the quick fixes of the diagnostics that `params`
// names, for the problems of the last check at a diagnostic's code and line: each sure fix that
// the document's text still allows, and for a warning or a note "Disable RULE for this element"
// and "Disable RULE in this file", which insert a suppression comment.
void answerCodeActions(const Workspace& workspace, const rapidjson::Value* params,
                       JsonWriter& result);

// The insertion into `text` of the comment "<!-- pmc-check: disable=RULE; REASON -->" that
// suppresses `rule` for the element at `elementPath` (as CheckProblem::elementPath writes it),
// or for the whole file when `wholeFile`: before that element's start tag, or the top element's
// (so after the XML declaration and the comments before it). The comment goes on a line of its
// own with the indentation of the tag's line when the tag starts its line, else right before the
// tag. False, with `change` left alone, when the text does not parse or holds no such element.
bool suppressionInsertion(const std::string& text, const std::string& elementPath,
                          const std::string& rule, bool wholeFile, TextChange& change);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_CODE_ACTION_H_
