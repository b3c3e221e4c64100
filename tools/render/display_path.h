#ifndef PMC_CFG_API_TOOLS_RENDER_DISPLAY_PATH_H_
#define PMC_CFG_API_TOOLS_RENDER_DISPLAY_PATH_H_

#include <functional>
#include <string>

namespace pmc_harness {
// How a writer prints the file of a problem: the path as the report holds it in, the path to
// print out.
using PathPrinter = std::function<std::string(const std::string& path)>;

// `path` as compilers print it: relative to `currentFolder` when the file lies under it ("pmc.xml",
// "sub/pmc.xml"), absolute otherwise; both lexically normal, with the system's separators. A
// relative `path` is taken relative to `currentFolder`; the folder itself is ".". A
// `currentFolder` that is empty or not absolute leaves `path` as it is, and so does an empty
// `path`. Looks at no file.
std::string displayPath(const std::string& path, const std::string& currentFolder);
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_RENDER_DISPLAY_PATH_H_
