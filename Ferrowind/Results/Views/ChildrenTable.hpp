#pragma once
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "Ferrowind/Results/ChildrenEmptyState.hpp"
#include "Ferrowind/Results/Views/ChildrenTableModel.hpp"
#include "Ferrowind/Results/Views/ResultActions.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

class AppModel;
class EmptyStatePage;
class TableScrolling;
class TableSortHeader;

/// The contents list: a row for each item of the navigator's current folder, in the navigator's order,
/// with name, size and share; or, for a folder without rows, why it has none. Selection, order and hover
/// live in the model; the table shows them and writes the user's choices back.
class ChildrenTable : public QWidget {
    Q_OBJECT

public:
    /// `shownTree` stands in only while the model has no tree on screen.
    ChildrenTable(AppModel& model, ResultActions actions, std::shared_ptr<const sablemere::ScanTree> shownTree = nullptr,
                  QWidget* parent = nullptr);
    ~ChildrenTable() override;

    QTableView& table() { return *table_; }
    ChildrenTableModel& rowsModel() { return rows_; }
    /// The empty state shown in place of the table; none while rows are shown.
    const std::optional<ChildrenEmptyState>& emptyState() const { return emptyState_; }
    QWidget* sortingIndicator() const { return sorting_; }

    /// The menu for a right-click on `row` (the selection when it holds the row, else the row alone);
    /// none without rows. Shown with `popup()` by the table.
    std::unique_ptr<QMenu> contextMenu(int row);
    /// A double-click on `row`.
    void activate(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<const sablemere::ScanTree> tree() const;
    void rowsChanged();
    void refreshFrame();
    void refreshMarks();
    void refreshSelection();
    void refreshScrolling();
    void refreshSorting();
    void selectionEdited();
    void hoverRow(std::optional<sablemere::NodeID> node);
    std::vector<sablemere::NodeID> chosenRows() const;
    /// The child of the current folder on the way down to `node` (the node itself when it is a child).
    std::optional<sablemere::NodeID> rowHolding(sablemere::NodeID node) const;

    QPointer<AppModel> model_;
    ResultActions actions_;
    std::shared_ptr<const sablemere::ScanTree> shownTree_;
    ChildrenTableModel rows_;
    QStackedWidget* pages_ = nullptr;
    QTableView* table_ = nullptr;
    EmptyStatePage* empty_ = nullptr;
    QWidget* sorting_ = nullptr;
    TableSortHeader* sortHeader_ = nullptr;
    TableScrolling* scrolling_ = nullptr;
    std::optional<ChildrenEmptyState> emptyState_;
    std::weak_ptr<const sablemere::ScanTree> rowsTree_;
    std::optional<sablemere::NodeID> rowsFolder_;
    std::optional<sablemere::NodeID> pointerRow_;
    bool syncing_ = false;
};

}  // namespace ferrowind
