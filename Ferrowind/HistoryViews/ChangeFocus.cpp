/*
 * Decides which changed place the map highlights and supplies what it draws there. Pointer focus
 * wins; without it the single selected change counts while changes are shown. Clearing by a
 * departure or a repeated click is deferred through the scheduler, and counters tell the late work
 * whether something newer has happened. Tree and comparison are asked of the context at each use,
 * so the cached lookup and node are checked against them first.
 */
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"

#include <cmath>

#include <QPointer>
#include <QTimer>

#include "Ferrowind/HistoryViews/ChangeLookup.hpp"
#include "Ferrowind/Model/TreeIdentity.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/NodeAtRelativePath.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

ChangeFocus::ChangeFocus(Context context, QObject* parent) : QObject(parent), context_(std::move(context)) {
    setScheduler({});
}

ChangeFocus::~ChangeFocus() = default;

// An empty scheduler brings back the timer, so scheduler_ can be called without a test.
void ChangeFocus::setScheduler(Scheduler scheduler) {
    if (scheduler) {
        scheduler_ = std::move(scheduler);
        return;
    }
    scheduler_ = [this](double seconds, std::function<void()> work) {
        // The cap of an hour keeps the product within int: 0.25 s gives 250 ms and 5000 s gives
        // 3600000 ms. Zero and negative delays give 0.
        const int milliseconds = seconds > 0 ? static_cast<int>(std::lround(std::min(seconds, 3600.0) * 1000)) : 0;
        // With this object as the context the timer dies with it, so late work never reaches a freed model.
        QTimer::singleShot(milliseconds, this, std::move(work));
    };
}

void ChangeFocus::setChangeFocusPath(std::optional<std::string> path) {
    if (path == changeFocusPath_) return;
    changeFocusPath_ = std::move(path);
    emit changeFocusPathChanged();
}

void ChangeFocus::setChangeSelection(std::set<std::string> selection) {
    if (selection == changeSelection_) return;
    changeSelection_ = std::move(selection);
    emit changeSelectionChanged();
}

void ChangeFocus::focusChange(const std::optional<std::string>& path, bool focused, bool onlyWhenUncovered) {
    sablemere::assertMainThread("ChangeFocus::focusChange");
    if (focused && path) {
        // A refused arrival leaves both the focus and the counter as they were. Without the
        // callback the content counts as uncovered.
        if (onlyWhenUncovered && context_.isContentUncovered && !context_.isContentUncovered()) return;
        ++changeFocusArrivals_;
        setChangeFocusPath(path);
        return;
    }
    // A late departure from a place that is no longer focused changes nothing.
    if (changeFocusPath_ != path) return;
    // Leaving A with the count at 1 queues a clear that holds 1. If the pointer enters B first,
    // the count is 2 and the clear does nothing. The count also covers leaving A and entering it
    // again, where the path alone would match.
    const long long arrivals = changeFocusArrivals_;
    QPointer<ChangeFocus> self(this);
    scheduler_(0, [self, arrivals, path] {
        if (!self || self->changeFocusArrivals_ != arrivals || self->changeFocusPath_ != path) return;
        self->setChangeFocusPath(std::nullopt);
    });
}

std::optional<sablemere::SnapshotChange> ChangeFocus::selectedChange() const {
    if (changeSelection_.size() != 1) return std::nullopt;
    const auto comparison = context_.comparison ? context_.comparison() : nullptr;
    if (!comparison) return std::nullopt;
    const std::string& id = *changeSelection_.begin();
    // A lookup made for this comparison answers without a scan, and its miss is final.
    if (lookup_ && lookup_->comparison() == comparison) {
        if (const auto* change = lookup_->change(id)) return *change;
        return std::nullopt;
    }
    for (const auto& change : comparison->changes()) {
        if (change.relativePath == id) return change;
    }
    return std::nullopt;
}

// The map reads the command selection on every paint, and finding a place by name walks folders that may
// hold a million items: the node is looked up again only when the tree, the comparison or the change differ.
std::optional<sablemere::NodeID> ChangeFocus::selectedChangeNode() {
    const auto tree = context_.tree ? context_.tree() : nullptr;
    const auto comparison = context_.comparison ? context_.comparison() : nullptr;
    if (!tree || !comparison || changeSelection_.size() != 1) return std::nullopt;
    const std::string& id = *changeSelection_.begin();
    // Comparing owners works on expired weak pointers too, without locking them, and does not
    // mistake a new object at a reused address for the old one.
    const auto same = [](const auto& held, const auto& current) {
        return !held.owner_before(current) && !current.owner_before(held);
    };
    if (selectedNode_ && isSameTree(selectedNode_->tree, tree) && same(selectedNode_->comparison, comparison) &&
        selectedNode_->change == id) {
        return selectedNode_->node;
    }
    std::optional<sablemere::NodeID> node;
    if (const auto change = selectedChange()) node = sablemere::nodeAtRelativePath(*tree, change->relativePath);
    // An empty result is stored as well, so a place missing from the tree is not searched for at
    // each paint.
    selectedNode_ = SelectedNode{tree, comparison, id, node};
    return node;
}

std::optional<std::string> ChangeFocus::effectiveChangeFocusPath() const {
    if (changeFocusPath_) return changeFocusPath_;
    if (context_.showsChanges && context_.showsChanges()) {
        // The selection holds relative paths while the focus is absolute, so the change's own path
        // is returned, not the selected id.
        if (auto change = selectedChange()) return std::move(change->path);
    }
    return std::nullopt;
}

void ChangeFocus::changeRowPressed(const std::string& path, int clickCount, double delay) {
    sablemere::assertMainThread("ChangeFocus::changeRowPressed");
    // Each press counts, even one that schedules nothing. If the first press of a double click
    // makes the count 5, the second makes it 6, and the pending work that holds 5 leaves the
    // selection alone. Call this before the press alters the selection, or the press that selects
    // a row would also schedule its clearing.
    ++changeRowPresses_;
    if (clickCount != 1 || changeSelection_ != std::set<std::string>{path}) return;
    const long long presses = changeRowPresses_;
    QPointer<ChangeFocus> self(this);
    scheduler_(delay, [self, presses, path] {
        if (!self || self->changeRowPresses_ != presses || self->changeSelection_ != std::set<std::string>{path}) return;
        self->setChangeSelection({});
    });
}

std::optional<MapChanges> ChangeFocus::mapChanges(const sablemere::SunburstLayout* layout) {
    const auto focus = effectiveChangeFocusPath();
    if (!focus || !layout) return std::nullopt;
    const auto tree = context_.tree ? context_.tree() : nullptr;
    const auto comparison = context_.comparison ? context_.comparison() : nullptr;
    if (!tree || !comparison) return std::nullopt;
    // The lookup is tied to one pair of comparison and tree and is rebuilt when either differs.
    // selectedChange() uses it too from then on.
    if (!lookup_ || !lookup_->isFor(comparison, tree)) lookup_ = std::make_unique<ChangeLookup>(comparison, tree);
    return lookup_->mapChanges(*layout, *focus);
}

}  // namespace ferrowind
