#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ferrowind/Results/ItemReference.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

class QMenu;
class QWidget;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

class AppModel;

/// The context menu of one item: open a folder or package on the map, show it in the file manager, copy
/// its path, add a folder to the favourites or remove it, and open the alert editor for a folder. The item
/// is taken when the menu is built; an entry chosen later acts on the item found again in the tree on
/// screen then (by its path when that tree is another one), or does nothing.
class ItemMenu {
public:
    enum class Entry { open, showPackageContents, showInFinder, copyPath, favorite, alert };

    /// What the menu reads and calls of the application model.
    struct Model {
        std::function<std::shared_ptr<const sablemere::ScanTree>()> tree;
        std::function<sablemere::NodeID()> currentRoot;
        std::function<void()> closeFolderSearch;
        std::function<void(sablemere::NodeID)> open;
        std::function<void(std::vector<sablemere::NodeID>)> revealInFinder;
        std::function<void(const std::string& path)> copyPath;
        std::function<bool(const std::string& path)> isFavorite;
        std::function<void(const std::string& path)> addFavorite;
        std::function<void(const std::string& path)> removeFavorite;
        std::function<void(const std::string& path)> draftAlert;
    };

    /// The operations of the application model.
    static Model modelOf(AppModel& model);

    /// The entries in order; a divider stands before `favorite`.
    static std::vector<Entry> entries(sablemere::NodeKind kind, bool isCurrentRoot);
    /// The entry's title: "Add to Favorites" or "Remove from Favorites" for `favorite`.
    static std::string title(Entry entry, bool isFavorite);

    /// The menu of `node` in `tree`; none when the node does not lie in it. The caller shows it with
    /// `popup()` (never a nested event loop, during which the tree could be replaced) and owns it.
    static std::unique_ptr<QMenu> make(const Model& model, const std::shared_ptr<const sablemere::ScanTree>& tree,
                                       sablemere::NodeID node, QWidget* parent = nullptr);

    /// What choosing an entry does; `isFavorite` is what the menu showed when it was built.
    static void perform(const Model& model, const ItemReference& item, Entry entry, bool isFavorite);
};

}  // namespace ferrowind
