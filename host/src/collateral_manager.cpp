#include "host/collateral_manager.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "host/native_path.h"
#include "mutex.h"
#include "shared_slot.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace QEL {
namespace SHARED {
DefaultLocationText CollateralBaseLocation::_default_target{DefaultLocationText::Component::target};
DefaultLocationText CollateralBaseLocation::_default_variant{
    DefaultLocationText::Component::variant};
DefaultLocationText CollateralBaseLocation::_default_stepping{
    DefaultLocationText::Component::stepping};
DefaultLocationText CollateralBaseLocation::_default_seclevel{
    DefaultLocationText::Component::seclevel};

namespace {
// Whether the narrow path `path` names a regular file. On Windows the narrow call reads it in the
// ANSI code page, as the host's paths are; the path library's own conversion need not.
bool isRegularFile(const std::string& path) {
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
#endif
}

// The host's default location, which any thread may set or read a component of.
struct HostDefaults {
  qel::Mutex mutex;                                    // guards the texts below
  std::string texts[4] QEL_STANDIN_GUARDED_BY(mutex);  // by Component: target, variant, ...
};

HostDefaults& hostDefaults() {
  // Built on first use, so static objects elsewhere may use it during their own start-up.
  static HostDefaults defaults;
  return defaults;
}

qel::SharedSlot<CollateralManager>& centralInstance() {
  static qel::SharedSlot<CollateralManager> instance;
  return instance;
}

// An empty directory yields the name alone, so an empty root gives a relative path and not one
// starting at the file system's root; an ending separator is not doubled.
std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '/' || last == '\\') return directory + name;
#if defined(_WIN32)
  return directory + "\\" + name;
#else
  return directory + "/" + name;
#endif
}
}  // namespace

DefaultLocationText::operator std::string() const {
  HostDefaults& defaults = hostDefaults();
  const qel::MutexLock lock(defaults.mutex);
  // The returned copy is made before the lock is released.
  return defaults.texts[static_cast<int>(component)];
}

DefaultLocationText& DefaultLocationText::operator=(const std::string& text) {
  HostDefaults& defaults = hostDefaults();
  const qel::MutexLock lock(defaults.mutex);
  defaults.texts[static_cast<int>(component)] = text;
  return *this;
}

CollateralManager::CollateralManager(const std::string& rootDirectory, bool,
                                     const CollateralBaseLocation& defaults)
    : root(qel::nativePath(rootDirectory)), defaultLocation(defaults) {}

CollateralManager::~CollateralManager() = default;

void CollateralManager::getItemsWithDefaults(std::vector<CollateralItem>& items,
                                             const std::string& name, bool withDefaults,
                                             bool exactOnly, unsigned int maxItems,
                                             bool caseless) const {
  getItemsWithDefaults(defaultLocation, items, name, withDefaults, exactOnly, maxItems, caseless);
}

void CollateralManager::getItemsWithDefaults(const CollateralBaseLocation& location,
                                             std::vector<CollateralItem>& items,
                                             const std::string& name, bool, bool,
                                             unsigned int maxItems, bool) const {
  for (CollateralItem& candidate : candidates(location, name)) {
    bool seen = false;
    for (const CollateralItem& item : items) seen = seen || item.path == candidate.path;
    if (seen || !isRegularFile(candidate.path)) continue;
    items.push_back(std::move(candidate));
    if (maxItems != 0 && items.size() >= maxItems) return;
  }
}

std::vector<std::string> CollateralManager::getCandidatePaths(const std::string& name) const {
  return getCandidatePaths(defaultLocation, name);
}

std::vector<std::string> CollateralManager::getCandidatePaths(
    const CollateralBaseLocation& location, const std::string& name) const {
  std::vector<std::string> paths;
  for (const CollateralItem& candidate : candidates(location, name)) {
    paths.push_back(candidate.path);
  }
  return paths;
}

std::vector<CollateralItem> CollateralManager::candidates(const CollateralBaseLocation& location,
                                                          const std::string& name) const {
  std::vector<CollateralItem> found;
  if (name.empty()) return found;
  const std::string fileName = qel::nativePath(name);
  const std::string* components[] = {&location.target, &location.variant, &location.stepping,
                                     &location.seclevel};
  // Each pass uses one component fewer, down to the root alone. With root "r", target "T",
  // stepping "A", the other two empty and name "f", depths 4 and 3 both give r/T/A/f, depths 2 and
  // 1 give r/T/f and depth 0 gives r/f, so three candidates remain.
  for (int depth = 4; depth >= 0; --depth) {
    std::string directory = root;
    CollateralBaseLocation at;
    std::string* atComponents[] = {&at.target, &at.variant, &at.stepping, &at.seclevel};
    for (int i = 0; i < depth; ++i) {
      if (components[i]->empty()) continue;
      directory = joinPath(directory, *components[i]);
      *atComponents[i] = *components[i];
    }
    // A location with empty components yields the same directory more than once.
    const std::string path = joinPath(directory, fileName);
    bool seen = false;
    for (const CollateralItem& item : found) seen = seen || item.path == path;
    if (!seen) found.push_back(CollateralItem{path, at});
  }
  return found;
}

std::shared_ptr<const CollateralManager> CentralCollateralManager::getInstance() {
  return centralInstance().get();
}

// A caller still holding the previous manager keeps it alive through its own shared pointer.
void CentralCollateralManager::setInstance(std::shared_ptr<const CollateralManager> manager) {
  centralInstance().set(std::move(manager));
}
}  // namespace SHARED
}  // namespace QEL
