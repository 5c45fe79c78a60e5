#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QObject>

#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Model/Profiling.hpp"
#include "SablemereCore/Maps/SunburstGeometry.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// Where the user stands in the tree on screen: the folder shown, the back and forward history, the
/// selection, the rows of the folder and the cached sunburst layout. It holds no tree: it asks the model
/// for the tree on screen every time, and remembers trees in its caches only weakly. When the tree is
/// replaced it returns to the root or carries its place over to the new tree by path.
///
/// GUI thread only. Ids handed in by views that do not name a node of the tree on screen are ignored.
class Navigator final : public QObject {
    Q_OBJECT

public:
    using Tree = std::shared_ptr<const sablemere::ScanTree>;
    using TreeProvider = std::function<Tree()>;
    using FolderOpened = std::function<void(sablemere::NodeID)>;

    struct CachedLayout {
        std::weak_ptr<const sablemere::ScanTree> tree;
        sablemere::NodeID root;
        sablemere::SunburstGeometry geometry;
        std::optional<sablemere::VolumeCapacity> volume;
        std::shared_ptr<const sablemere::SunburstLayout> layout;
    };

    struct NameSortedRows {
        std::weak_ptr<const sablemere::ScanTree> tree;
        sablemere::NodeID root;
        /// Ascending name order.
        std::vector<ChildRow> rows;
    };

    /// Folders with more children than this are sorted by name in the background.
    static constexpr std::size_t largestForegroundNameSort = 5000;
    static constexpr std::int64_t sectorBudget = 1500;

    explicit Navigator(Profiling::MonotonicClock clock = nullptr, QObject* parent = nullptr);
    ~Navigator() override;

    // Tracked state.
    sablemere::NodeID currentRoot() const { return currentRoot_; }
    /// A root that is not a node of the tree on screen is ignored.
    void setCurrentRoot(sablemere::NodeID root);
    const std::vector<sablemere::NodeID>& backStack() const { return backStack_; }
    const std::vector<sablemere::NodeID>& forwardStack() const { return forwardStack_; }
    std::optional<sablemere::NodeID> selection() const { return selection_; }
    /// Followed by the selection sync on every write.
    void setSelection(std::optional<sablemere::NodeID> selection);
    const std::set<sablemere::NodeID>& selectedItems() const { return selectedItems_; }
    void setSelectedItems(std::set<sablemere::NodeID> items);
    const std::vector<ChildRow>& rows() const { return rows_; }
    bool isSortingByName() const { return isSortingByName_; }
    const std::vector<ChildRowComparator>& storedSortOrder() const { return storedSortOrder_; }
    /// The list's table writes the order, then calls `refreshRows()`.
    void setStoredSortOrder(std::vector<ChildRowComparator> order);

    // Untracked state, installed by the model.
    void setTreeProvider(TreeProvider provider) { treeProvider_ = std::move(provider); }
    void setFolderOpened(FolderOpened handler) { folderOpened_ = std::move(handler); }
    void setAppNames(ChildRow::AppNames appNames) { appNames_ = std::move(appNames); }
    /// The tree on screen, asked for anew.
    Tree tree() const;
    /// The clock of the last navigation; the map reports its first frame on the object it read.
    const std::shared_ptr<Profiling::Navigation>& profiling() const { return profiling_; }
    std::int64_t rowsGeneration() const { return rowsGeneration_; }
    const std::optional<CachedLayout>& cachedLayout() const { return cachedLayout_; }
    const std::optional<NameSortedRows>& nameSortedRows() const { return nameSortedRows_; }
    /// Forgets the layout and the name-sorted rows, as when the tree on screen was rebuilt.
    void dropCaches();

    // Operations.
    void open(sablemere::NodeID folder);
    void goBack();
    void goForward();
    void goUp();
    void setRoot(sablemere::NodeID root);
    void resetToRoot();
    /// The tree on screen was replaced by another tree of the same scan (a new live preview).
    void reloadTree(bool resetting);
    /// A result replaced `previous` on screen: keep the place by path.
    void carryOver(const Tree& previous);
    void syncSelectedItems();
    void refreshRows();

    /// The sunburst layout of `root` (none: the current root); none without a tree on screen or for a
    /// root outside it. Kept for the next call with the same tree, root, geometry and volume.
    std::shared_ptr<const sablemere::SunburstLayout> layout(const sablemere::SunburstGeometry& geometry,
                                                            std::optional<sablemere::NodeID> root,
                                                            std::optional<sablemere::VolumeCapacity> volume);

signals:
    void currentRootChanged();
    void backStackChanged();
    void forwardStackChanged();
    void selectionChanged();
    void selectedItemsChanged();
    void rowsChanged();
    void isSortingByNameChanged();
    void storedSortOrderChanged();

private:
    void setRows(std::vector<ChildRow> rows);
    void setSortingByName(bool sorting);
    void setBackStack(std::vector<sablemere::NodeID> stack);
    void setForwardStack(std::vector<sablemere::NodeID> stack);
    void pushBack(sablemere::NodeID node);
    void pushForward(sablemere::NodeID node);
    /// Shows a back or forward entry, or drops both stacks when it no longer names a folder.
    void returnTo(sablemere::NodeID target);
    void restartClock();
    void applyNameSortedRows(std::vector<ChildRow> rows, const std::weak_ptr<const sablemere::ScanTree>& tree,
                             sablemere::NodeID root, std::int64_t generation);

    Profiling::MonotonicClock clock_;
    sablemere::NodeID currentRoot_ = sablemere::NodeID::root;
    std::vector<sablemere::NodeID> backStack_;
    std::vector<sablemere::NodeID> forwardStack_;
    std::optional<sablemere::NodeID> selection_;
    std::set<sablemere::NodeID> selectedItems_;
    std::vector<ChildRow> rows_;
    bool isSortingByName_ = false;
    std::vector<ChildRowComparator> storedSortOrder_{ChildRowComparator{ChildRowComparator::Key::bytes, false}};

    TreeProvider treeProvider_;
    FolderOpened folderOpened_;
    ChildRow::AppNames appNames_;
    std::shared_ptr<Profiling::Navigation> profiling_;
    std::optional<CachedLayout> cachedLayout_;
    WorkHandle nameSortTask_;
    std::optional<NameSortedRows> nameSortedRows_;
    std::int64_t rowsGeneration_ = 0;
};

}  // namespace ferrowind
