#ifndef QEL_STANDIN_COLLATERAL_MANAGER_H_
#define QEL_STANDIN_COLLATERAL_MANAGER_H_

#include <memory>
#include <string>
#include <vector>

#include "host/host_export.h"

namespace QEL {
namespace SHARED {
class DefaultLocationText;

// Where a support file applies: target, variant, stepping and security level. Empty
// components are skipped when a location becomes a directory.
struct QEL_STANDIN_EXPORT CollateralBaseLocation {
  std::string target;
  std::string variant;
  std::string stepping;
  std::string seclevel;

  // The host's defaults; empty texts until a host sets them. Any thread may set or read them at
  // any time; each reads as a copy of its text (see DefaultLocationText).
  static DefaultLocationText _default_target;
  static DefaultLocationText _default_variant;
  static DefaultLocationText _default_stepping;
  static DefaultLocationText _default_seclevel;
};

// Stand-in only: the type of the host's four default texts, which the host declares as plain
// std::string. Those could not be read safely while another thread sets one, so here the texts
// live in the stand-in behind one lock, and each of these objects only names its component. It
// reads as a copy of its text (`std::string text = CollateralBaseLocation::_default_variant;`)
// and takes a new one by assignment, each under the lock; that is all the plug-in does with the
// host's strings. The four are read one at a time, so a reader may combine components from
// before another thread's change of the location with components from after it.
class QEL_STANDIN_EXPORT DefaultLocationText {
 public:
  enum class Component { target, variant, stepping, seclevel };

  // Constant, so that the four are in place before any static initialisation could use them.
  explicit constexpr DefaultLocationText(Component component) : component(component) {}
  DefaultLocationText(const DefaultLocationText&) = delete;  // it stands for one component
  DefaultLocationText& operator=(const DefaultLocationText&) = delete;

  operator std::string() const;
  DefaultLocationText& operator=(const std::string& text);

 private:
  Component component;
};

struct QEL_STANDIN_EXPORT CollateralItem {
  std::string path;
  CollateralBaseLocation location;
};

// Finds support files below a root directory. For a name and a location the candidates are
// root/target/variant/stepping/seclevel/name, then the same with the last component dropped,
// step by step down to root/name; every candidate that exists is an item, most specific first.
// Paths are answered in the platform's native form.
class QEL_STANDIN_EXPORT CollateralManager {
 public:
  // `scanOnce` is accepted for compatibility and has no effect here.
  CollateralManager(const std::string& rootDirectory, bool scanOnce,
                    const CollateralBaseLocation& defaults);
  virtual ~CollateralManager();

  // Fills `items` for the manager's default location. `withDefaults`, `exactOnly`, `maxItems`
  // (0: no limit) and `caseless` shape the search; this stand-in honours `maxItems` only.
  void getItemsWithDefaults(std::vector<CollateralItem>& items, const std::string& name,
                            bool withDefaults, bool exactOnly, unsigned int maxItems,
                            bool caseless) const;
  void getItemsWithDefaults(const CollateralBaseLocation& location,
                            std::vector<CollateralItem>& items, const std::string& name,
                            bool withDefaults, bool exactOnly, unsigned int maxItems,
                            bool caseless) const;

  // Stand-in only: the paths a lookup of `name` examines, in the order getItemsWithDefaults
  // examines them (most specific first, each once), whether a file is there or not; empty for
  // an empty name. For messages that say where a file was looked for.
  std::vector<std::string> getCandidatePaths(const std::string& name) const;
  std::vector<std::string> getCandidatePaths(const CollateralBaseLocation& location,
                                             const std::string& name) const;

 private:
  // The candidates of a lookup of `name` at `location`, as getCandidatePaths lists them, each
  // with the location it stands for.
  std::vector<CollateralItem> candidates(const CollateralBaseLocation& location,
                                         const std::string& name) const;

  std::string root;
  CollateralBaseLocation defaultLocation;
};

// The process-wide collateral manager, which a host installs. Any thread may install or ask
// at any time.
class QEL_STANDIN_EXPORT CentralCollateralManager {
 public:
  // The installed manager, or an empty pointer. It comes by value, a counted reference: a
  // reference to the installed pointer could not be read safely while another thread replaces
  // it. The manager answered stays alive while the caller holds it, even once replaced.
  static std::shared_ptr<const CollateralManager> getInstance();
  // Stand-in only: how the harness and the tests install one. Installs `manager` (an empty
  // pointer uninstalls). The one it replaces is released once the
  // last caller holding it lets go.
  static void setInstance(std::shared_ptr<const CollateralManager> manager);
};
}  // namespace SHARED
}  // namespace QEL

#endif  // QEL_STANDIN_COLLATERAL_MANAGER_H_
