#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>

#include "Ferrowind/HistoryViews/MapChanges.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"

namespace sablemere {
class ScanTree;
class SnapshotComparison;
struct SunburstLayout;
}  // namespace sablemere

namespace ferrowind {

class ChangeLookup;

/// Which changed place the map points at: the one under the pointer in the changes table, the inspector or a
/// favourite's badge, else the one selected change. Moving from one row to the next never clears the focus
/// in between, and a second single click on the only selected row clears the selection. Main thread only.
class ChangeFocus : public QObject {
    Q_OBJECT

public:
    /// What the focus reads of the rest of the model.
    struct Context {
        /// False while a side panel lies over the content instead of beside it.
        std::function<bool()> isContentUncovered;
        /// The list pane shows changes instead of contents.
        std::function<bool()> showsChanges;
        std::function<std::shared_ptr<const sablemere::SnapshotComparison>()> comparison;
        std::function<std::shared_ptr<const sablemere::ScanTree>()> tree;
    };
    /// Runs work after a delay in seconds on the main thread; a delay of 0 means the next turn of the event
    /// loop. Tests put a hand-driven one in place of the timer.
    using Scheduler = std::function<void(double seconds, std::function<void()> work)>;

    explicit ChangeFocus(Context context, QObject* parent = nullptr);
    ~ChangeFocus() override;

    bool showsChanges() const { return context_.showsChanges && context_.showsChanges(); }
    /// The absolute path of the place under the pointer.
    const std::optional<std::string>& changeFocusPath() const { return changeFocusPath_; }
    /// Relative paths of the selected changed places, or the id of the rest row.
    const std::set<std::string>& changeSelection() const { return changeSelection_; }
    void setChangeSelection(std::set<std::string> selection);
    void setChangeFocusPath(std::optional<std::string> path);

    /// The pointer entered (`focused`) or left an element that stands for the place at `path`. A departure
    /// clears the focus on the next turn of the event loop unless another place was entered meanwhile.
    void focusChange(const std::optional<std::string>& path, bool focused, bool onlyWhenUncovered);
    /// The place the map focuses.
    std::optional<std::string> effectiveChangeFocusPath() const;
    /// The one selected change, when exactly one is selected.
    std::optional<sablemere::SnapshotChange> selectedChange() const;
    /// The node of the one selected change in the tree on screen, found by its path without asking the disk.
    std::optional<sablemere::NodeID> selectedChangeNode();
    /// A press on the only selected change row: a single click deselects it once the double-click interval
    /// has passed without another press.
    void changeRowPressed(const std::string& path, int clickCount, double delay);
    /// The bands and labels of the focused place on the map's current layout.
    std::optional<MapChanges> mapChanges(const sablemere::SunburstLayout* layout);

    void setScheduler(Scheduler scheduler);

signals:
    void changeFocusPathChanged();
    void changeSelectionChanged();

private:

    Context context_;
    Scheduler scheduler_;
    std::optional<std::string> changeFocusPath_;
    long long changeFocusArrivals_ = 0;
    std::set<std::string> changeSelection_;
    long long changeRowPresses_ = 0;
    std::unique_ptr<ChangeLookup> lookup_;
    struct SelectedNode {
        std::weak_ptr<const sablemere::ScanTree> tree;
        std::weak_ptr<const sablemere::SnapshotComparison> comparison;
        std::string change;
        std::optional<sablemere::NodeID> node;
    };
    std::optional<SelectedNode> selectedNode_;
};

}  // namespace ferrowind
