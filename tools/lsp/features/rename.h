#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_RENAME_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_RENAME_H_

#include <rapidjson/document.h>

#include <string>

#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
// Why a request is refused: the code and message of its error answer.
struct RequestError {
  int code = 0;
  std::string message;
};

// The answer to "textDocument/prepareRename": the range and text of the source's name at the
// position of `params` (its instanceName in the top-level file, or the name of its own file),
// null where no source's name stands. Never refuses.
bool answerPrepareRename(const Workspace& workspace, const rapidjson::Value* params,
                         JsonWriter& result, RequestError& error);

// The answer to "textDocument/rename": one workspace edit that gives the source at the position
// of `params` its "newName" in the top-level file and in its own file together, each file as the
// editor holds it when open, else as on disk; as "documentChanges" with the open documents'
// versions when the client takes them, else as "changes". Refused, with `error`, for a position
// where no source's name stands and for a name that is empty, is not UTF-8, or holds a character
// that an attribute's value cannot keep (a control character, which XML forbids or reads as a
// space, or U+FFFE, U+FFFF); '&', '<' and the quote are written as references.
bool answerRename(const Workspace& workspace, const rapidjson::Value* params, JsonWriter& result,
                  RequestError& error);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_RENAME_H_
