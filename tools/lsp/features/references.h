#ifndef PMC_CFG_API_TOOLS_LSP_FEATURES_REFERENCES_H_
#define PMC_CFG_API_TOOLS_LSP_FEATURES_REFERENCES_H_

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/check/check_report.h"
#include "tools/lsp/features/tree_files.h"
#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace pmc_harness::lsp {
struct Document;

// One place where a name is written, in a file of the tree.
struct NamePlace {
  std::size_t file = 0;   // in the files that namesAt read
  std::size_t start = 0;  // the value as written between its quotes: bytes [start, end)
  std::size_t end = 0;
  // The element has no such attribute: the name it goes by is its default, and `start` (equal
  // to `end`) is where one would be written, after the tag's name.
  bool missing = false;
  const char* attribute = "name";
  char quote = '"';
  bool declaration = false;
};

// What the name at a position names, and every place of that name in the tree.
struct NamedPlaces {
  enum class Kind { none, source, registerSet, script };
  Kind kind = Kind::none;
  std::string name;       // as a reader sees it
  std::size_t start = 0;  // the name at the position, as written: bytes [start, end)
  std::size_t end = 0;
  std::vector<TreeFile> files;  // those the places are in
  std::vector<NamePlace> places;
  // A script: the file that the lookup found for it (its declaration), or empty.
  std::string scriptFile;
};

// The name at byte `offset` of `document` and its places, from the check of `report`:
//   - a source's instanceName in the top-level file, or the name of the source's own file:
//     every instanceName of a source of that file (the declarations) and the file's name;
//   - a register set's name: every register set of that name in the sources' files, the one at
//     the position the declaration;
//   - a script's name: every script element of that name, and the script file found.
NamedPlaces namesAt(const Workspace& workspace, const Document& document, std::size_t offset,
                    const CheckReport& report);

// The answer to "textDocument/references": the places of the name at the position of
// `params`, the declarations among them when its context asks for them.
void answerReferences(const Workspace& workspace, const rapidjson::Value* params,
                      JsonWriter& result);
}  // namespace pmc_harness::lsp

#endif  // PMC_CFG_API_TOOLS_LSP_FEATURES_REFERENCES_H_
