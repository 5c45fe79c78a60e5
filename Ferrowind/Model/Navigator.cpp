/*
 * Keeps where the user is in a scanned folder tree: the shown folder, the selection, the back and
 * forward stacks, the folder's rows and one cached sunburst layout. Moves go through `setRoot`,
 * which clears the selection, rebuilds the rows and then tells the `folderOpened_` callback, while
 * the moving method updates the stacks first. Node ids mean something in one tree only, so they
 * are range-checked against the provider's current tree, and `carryOver` translates them by path
 * when a new tree arrives. Large name sorts run in the background, and a generation counter
 * discards results that a later refresh has overtaken.
 */
#include "Ferrowind/Model/Navigator.hpp"

#include <algorithm>
#include <string>

#include "Ferrowind/Model/TreeIdentity.hpp"
#include "Ferrowind/Model/WriteProperty.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeID;
using sablemere::ScanTree;

namespace {

// Ids index the tree's nodes from zero: with 10 nodes, 9 is held while 10 and -1 are not. Check
// this before handing an id from a stack, a selection or a caller to the tree.
bool holds(const ScanTree& tree, NodeID node) { return node.rawValue >= 0 && node.rawValue < tree.nodeCount(); }

// The range check comes first, so `kind` is not asked about an id outside the tree.
bool isFolderRow(const ScanTree& tree, NodeID node) { return holds(tree, node) && sablemere::isFolderLike(tree.kind(node)); }

/// The node itself, or its nearest ancestor in `previous`, whose path is a folder in `next`.
std::optional<NodeID> mappedFolder(const ScanTree& previous, const ScanTree& next, NodeID node) {
    if (!holds(previous, node)) return std::nullopt;
    std::optional<NodeID> at = node;
    while (at) {
        // A path that still exists but is no longer a folder is passed over too. If `a/b/c` was
        // shown, `c` is gone and `b` is now a file, the result is `a`.
        if (auto found = next.node(previous.path(*at)); found && sablemere::isFolderLike(next.kind(*found))) return found;
        at = previous.parent(*at);
    }
    return std::nullopt;
}

// Unlike `mappedFolder` this accepts files and does not fall back to an ancestor: selecting the
// parent of a vanished item would select something else.
std::optional<NodeID> mappedItem(const ScanTree& previous, const ScanTree& next, NodeID node) {
    if (!holds(previous, node)) return std::nullopt;
    return next.node(previous.path(node));
}

// Stable, so rows whose names compare equal stay in tree order.
void sortByName(std::vector<ChildRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ChildRow& a, const ChildRow& b) { return compareRowNames(a.name, b.name) < 0; });
}

/// The rows of a folder in tree order. A very large folder is read by several threads, since the first
/// rows of a folder are written while the user waits for it to open.
std::vector<ChildRow> childRows(const ScanTree& tree, NodeID folder, const ChildRow::AppNames& appNames) {
    const auto children = tree.childSlice(folder);
    // Sized up front so that each slice writes only its own indices; appending from several
    // threads would need a lock.
    std::vector<ChildRow> rows(children.size());
    const auto fill = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) rows[i] = ChildRow::make(NodeID{children[i]}, tree, appNames);
    };
    const int threads = sablemere::ParallelPass::threadsFor(children.size());
    if (threads < 2) {
        fill(0, children.size());
    } else {
        sablemere::ParallelPass pass(threads);
        pass.runSlices(children.size(), 4096, fill);
    }
    return rows;
}

// Takes a copy on purpose: the cached rows passed in must stay ascending.
std::vector<ChildRow> reversed(std::vector<ChildRow> rows) {
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace

// An empty clock falls back to the monotonic one. `profiling_` is built from `clock_`, so `clock_`
// has to be declared before it.
Navigator::Navigator(Profiling::MonotonicClock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Profiling::MonotonicClock(sablemere::monotonicSeconds)),
      profiling_(std::make_shared<Profiling::Navigation>(clock_)) {}

// The sort's delivery captures `this`, so it is called off before the members go.
Navigator::~Navigator() { nameSortTask_.cancel(); }

// Asked anew on each call, and null without a provider. Callers keep the returned pointer in a
// local, which holds the tree alive until they are done.
Navigator::Tree Navigator::tree() const { return treeProvider_ ? treeProvider_() : nullptr; }

void Navigator::setCurrentRoot(NodeID root) {
    sablemere::assertMainThread("Navigator::setCurrentRoot");
    // Without a tree any id is accepted. This setter changes the root alone: rows, selection and
    // stacks stay as they are, unlike in `setRoot`.
    if (const Tree tree = this->tree(); tree && !holds(*tree, root)) return;
    writeProperty(this, &Navigator::currentRootChanged, currentRoot_, root);
}

void Navigator::setSelection(std::optional<NodeID> selection) {
    sablemere::assertMainThread("Navigator::setSelection");
    writeProperty(this, &Navigator::selectionChanged, selection_, selection);
    syncSelectedItems();
}

void Navigator::setSelectedItems(std::set<NodeID> items) {
    sablemere::assertMainThread("Navigator::setSelectedItems");
    writeProperty(this, &Navigator::selectedItemsChanged, selectedItems_, std::move(items));
}

void Navigator::setStoredSortOrder(std::vector<ChildRowComparator> order) {
    sablemere::assertMainThread("Navigator::setStoredSortOrder");
    writeProperty(this, &Navigator::storedSortOrderChanged, storedSortOrder_, std::move(order));
}

void Navigator::setRows(std::vector<ChildRow> rows) {
    writeProperty(this, &Navigator::rowsChanged, rows_, std::move(rows), Notify::always);
}

void Navigator::setSortingByName(bool sorting) {
    writeProperty(this, &Navigator::isSortingByNameChanged, isSortingByName_, sorting);
}

void Navigator::setBackStack(std::vector<NodeID> stack) {
    writeProperty(this, &Navigator::backStackChanged, backStack_, std::move(stack));
}

void Navigator::setForwardStack(std::vector<NodeID> stack) {
    writeProperty(this, &Navigator::forwardStackChanged, forwardStack_, std::move(stack));
}

// Appends in place instead of going through `setBackStack`, and so has to emit the signal itself.
void Navigator::pushBack(NodeID node) {
    backStack_.push_back(node);
    emit backStackChanged();
}

void Navigator::pushForward(NodeID node) {
    forwardStack_.push_back(node);
    emit forwardStackChanged();
}

void Navigator::restartClock() { profiling_ = std::make_shared<Profiling::Navigation>(clock_); }

void Navigator::dropCaches() {
    cachedLayout_.reset();
    nameSortedRows_.reset();
}

void Navigator::open(NodeID folder) {
    sablemere::assertMainThread("Navigator::open");
    const Tree tree = this->tree();
    if (!tree || !isFolderRow(*tree, folder)) return;
    // Opening the folder already shown adds no history and keeps the forward stack, but still
    // clears the selection and rebuilds the rows.
    if (folder != currentRoot_) {
        pushBack(currentRoot_);
        setForwardStack({});
    }
    setRoot(folder);
}

// Leaves the stacks alone and does not check `root`; callers do both beforehand. The callback runs
// last, so it finds the new root and rows in place.
void Navigator::setRoot(NodeID root) {
    sablemere::assertMainThread("Navigator::setRoot");
    restartClock();
    writeProperty(this, &Navigator::currentRootChanged, currentRoot_, root);
    setSelection(std::nullopt);
    refreshRows();
    if (folderOpened_) folderOpened_(root);
}

// With back stack [A, B] and C shown, this leaves [A], puts C on the forward stack and shows B.
void Navigator::goBack() {
    sablemere::assertMainThread("Navigator::goBack");
    if (!tree() || backStack_.empty()) return;
    const NodeID target = backStack_.back();
    backStack_.pop_back();
    emit backStackChanged();
    const NodeID left = currentRoot_;
    pushForward(left);
    returnTo(target);
    // Select the folder on the way down to the one that was left, so the user sees where they came from.
    if (const Tree tree = this->tree(); tree && holds(*tree, left) && holds(*tree, currentRoot_)) {
        // Has to follow `returnTo`, since `setRoot` clears the selection. When no ancestor is
        // found, it stays empty.
        if (auto child = tree->ancestor(left, currentRoot_)) setSelection(*child);
    }
}

void Navigator::goForward() {
    sablemere::assertMainThread("Navigator::goForward");
    if (!tree() || forwardStack_.empty()) return;
    const NodeID target = forwardStack_.back();
    forwardStack_.pop_back();
    emit forwardStackChanged();
    // Pushed directly rather than through `open`, which would clear the remaining forward entries.
    pushBack(currentRoot_);
    returnTo(target);
}

// The caller has already popped `target` and pushed the folder being left. If `target` is stale
// the shown folder stays, and that push is dropped along with both stacks.
void Navigator::returnTo(NodeID target) {
    const Tree tree = this->tree();
    if (!tree) return;
    if (isFolderRow(*tree, target)) {
        setRoot(target);
    } else {
        // The entry no longer names a folder of this tree: the history can't be trusted any further.
        setBackStack({});
        setForwardStack({});
    }
}

void Navigator::goUp() {
    sablemere::assertMainThread("Navigator::goUp");
    const Tree tree = this->tree();
    if (!tree || !holds(*tree, currentRoot_)) return;
    const auto parent = tree->parent(currentRoot_);
    if (!parent) return;
    const NodeID left = currentRoot_;
    open(*parent);
    // Comes after `open`, which ends by clearing the selection.
    setSelection(left);
}

// Does not rebuild the rows: callers follow it with `refreshRows`.
void Navigator::resetToRoot() {
    sablemere::assertMainThread("Navigator::resetToRoot");
    writeProperty(this, &Navigator::currentRootChanged, currentRoot_, NodeID::root);
    setBackStack({});
    setForwardStack({});
    setSelection(std::nullopt);
}

void Navigator::reloadTree(bool resetting) {
    sablemere::assertMainThread("Navigator::reloadTree");
    // Dropped before `refreshRows`, which would otherwise be free to reuse cached rows. Without
    // `resetting`, the root, stacks and selection are kept as ids.
    dropCaches();
    if (resetting) {
        restartClock();
        resetToRoot();
    }
    refreshRows();
}

// The provider must already answer with the new tree, while `previous` is the one the stored ids
// belong to.
void Navigator::carryOver(const Tree& previous) {
    sablemere::assertMainThread("Navigator::carryOver");
    restartClock();
    dropCaches();
    const Tree next = tree();
    if (!previous || !next) {
        resetToRoot();
        refreshRows();
        return;
    }
    const auto root = mappedFolder(*previous, *next, currentRoot_);
    if (!root) {
        resetToRoot();
        refreshRows();
        return;
    }
    // Copied before the writes below emit signals: a slot that changed the selection would leave
    // new ids to be looked up in the old tree.
    const std::optional<NodeID> oldSelection = selection_;
    const std::set<NodeID> oldItems = selectedItems_;
    writeProperty(this, &Navigator::currentRootChanged, currentRoot_, *root);

    const auto mapStack = [&](const std::vector<NodeID>& stack) {
        std::vector<NodeID> mapped;
        mapped.reserve(stack.size());
        // Entries without a surviving folder are dropped, and duplicates are kept: if `a/b` and
        // `a/c` are both gone, [a/b, a/c] becomes [a, a].
        for (NodeID entry : stack) {
            if (auto folder = mappedFolder(*previous, *next, entry)) mapped.push_back(*folder);
        }
        return mapped;
    };
    setBackStack(mapStack(backStack_));
    setForwardStack(mapStack(forwardStack_));

    // The list's selected rows name items of the old tree: map them by path like the selection, so that
    // no id of the old tree survives to name an unrelated item (or none) in the new one.
    std::set<NodeID> items;
    for (NodeID item : oldItems) {
        if (auto found = mappedItem(*previous, *next, item)) items.insert(*found);
    }
    // Written before the selection, because `setSelection` checks it against this set. If the
    // selected item is gone, that check empties the set even when other items were mapped.
    writeProperty(this, &Navigator::selectedItemsChanged, selectedItems_, std::move(items));
    setSelection(oldSelection ? mappedItem(*previous, *next, *oldSelection) : std::nullopt);
    refreshRows();
}

// Keeps the rule that the set is empty or contains the selection. With {4, 7}, selecting 7 keeps
// both and selecting 9 empties the set; 9 is not added here.
void Navigator::syncSelectedItems() {
    if (selection_ && selectedItems_.contains(*selection_)) return;
    if (!selectedItems_.empty()) setSelectedItems({});
}

void Navigator::refreshRows() {
    sablemere::assertMainThread("Navigator::refreshRows");
    if (nameSortTask_) {
        nameSortTask_.cancel();
        nameSortTask_ = WorkHandle();
    }
    setSortingByName(false);
    // Makes a sort result that is already on its way back fail the check in `applyNameSortedRows`.
    ++rowsGeneration_;
    const Tree tree = this->tree();
    if (!tree) {
        setRows({});
        return;
    }
    const double started = clock_();
    std::vector<ChildRow> built;
    if (holds(*tree, currentRoot_)) built = childRows(*tree, currentRoot_, appNames_);

    // Only the first comparator counts. No stored order means tree order, and any key other than
    // name is ordered by bytes.
    if (storedSortOrder_.empty()) {
        setRows(std::move(built));
    } else if (const ChildRowComparator order = storedSortOrder_.front(); order.key != ChildRowComparator::Key::name) {
        if (order.ascending) {
            // Tree order is size descending with ties by name; a stable sort keeps that order among equals.
            std::stable_sort(built.begin(), built.end(),
                             [](const ChildRow& a, const ChildRow& b) { return a.bytes < b.bytes; });
        }
        setRows(std::move(built));
    } else if (nameSortedRows_ && isSameTree(nameSortedRows_->tree, tree) && nameSortedRows_->root == currentRoot_) {
        // The cache holds ascending rows, so flipping the direction costs a reversal and no new
        // sort.
        setRows(order.ascending ? nameSortedRows_->rows : reversed(nameSortedRows_->rows));
    } else if (built.size() > largestForegroundNameSort) {
        // The rows appear in tree order at once, and the flag stays up until the sorted ones
        // replace them.
        setRows(std::move(built));
        setSortingByName(true);
        // The delivery holds the tree weakly, for comparison only; the task itself keeps it alive
        // while reading.
        const std::weak_ptr<const ScanTree> sortTree = tree;
        const NodeID root = currentRoot_;
        const std::int64_t generation = rowsGeneration_;
        // The task reads its own rows from the tree rather than copying the shown ones on this thread.
        nameSortTask_ = BackgroundWork::run<std::vector<ChildRow>>(
            WorkPriority::userInitiated, this,
            [tree, root, appNames = appNames_](std::stop_token stop) {
                std::vector<ChildRow> rows;
                // The only point where a stop is noticed; once reading starts, the sort runs to
                // its end.
                if (stop.stop_requested()) return rows;
                rows = childRows(*tree, root, appNames);
                sortByName(rows);
                return rows;
            },
            [this, sortTree, root, generation](std::vector<ChildRow> sorted) {
                applyNameSortedRows(std::move(sorted), sortTree, root, generation);
            });
    } else {
        sortByName(built);
        // Caches a copy first, since the next line moves `built` away.
        nameSortedRows_ = NameSortedRows{tree, currentRoot_, built};
        setRows(order.ascending ? std::move(built) : reversed(std::move(built)));
    }
    // Covers the work on this thread only, not a background sort.
    const double milliseconds = (clock_() - started) * 1000.0;
    Profiling::log("rows: " + std::to_string(rows_.size()) + " rows in " + sablemere::fixedDecimal(milliseconds, 2) +
                   " ms");
}

void Navigator::applyNameSortedRows(std::vector<ChildRow> rows, const std::weak_ptr<const ScanTree>& sortTree,
                                    NodeID root, std::int64_t generation) {
    sablemere::assertMainThread("Navigator::applyNameSortedRows");
    // A result started at generation 7 is dropped once a refresh has made it 8.
    if (generation != rowsGeneration_) return;
    const Tree tree = this->tree();
    if (!tree || !isSameTree(sortTree, tree) || root != currentRoot_) return;
    // `setStoredSortOrder` does not raise the generation, so the order is checked separately. The
    // direction is also read now, so a flip made during the sort is honoured.
    if (storedSortOrder_.empty() || storedSortOrder_.front().key != ChildRowComparator::Key::name) return;
    nameSortedRows_ = NameSortedRows{tree, root, rows};
    setRows(storedSortOrder_.front().ascending ? std::move(rows) : reversed(std::move(rows)));
    setSortingByName(false);
    nameSortTask_ = WorkHandle();
}

std::shared_ptr<const sablemere::SunburstLayout> Navigator::layout(const sablemere::SunburstGeometry& geometry,
                                                                   std::optional<NodeID> requestedRoot,
                                                                   std::optional<sablemere::VolumeCapacity> volume) {
    sablemere::assertMainThread("Navigator::layout");
    const Tree tree = this->tree();
    if (!tree) return nullptr;
    const NodeID root = requestedRoot.value_or(currentRoot_);
    if (!holds(*tree, root)) return nullptr;
    // The unaccounted and free sectors belong around a whole tree only.
    if (root != NodeID::root) volume.reset();
    // One layout is kept, so alternating between two geometries rebuilds it each time. The volume
    // was cleared above for subfolders, so there a different volume still hits the cache.
    if (cachedLayout_ && isSameTree(cachedLayout_->tree, tree) && cachedLayout_->root == root &&
        cachedLayout_->geometry == geometry && cachedLayout_->volume == volume) {
        return cachedLayout_->layout;
    }
    const double started = clock_();
    auto made = std::make_shared<const sablemere::SunburstLayout>(sablemere::SunburstLayout::make(
        *tree, root, geometry.ringCount, sectorBudget, volume,
        [&geometry](std::int64_t ring) { return geometry.minimumSpan(ring, 1.5); }));
    // The cache shares ownership with the caller, whose layout outlives `dropCaches`.
    cachedLayout_ = CachedLayout{tree, root, geometry, volume, made};
    const double milliseconds = (clock_() - started) * 1000.0;
    Profiling::log("layout: " + std::to_string(made->sectorCount()) + " sectors in " +
                   sablemere::fixedDecimal(milliseconds, 2) + " ms");
    return made;
}

}  // namespace ferrowind
