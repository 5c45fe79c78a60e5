#pragma once
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "Ferrowind/Model/BackgroundRows.hpp"
#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Results/ItemReference.hpp"
#include "Ferrowind/Model/SmallObjectsGroup.hpp"
#include "Ferrowind/Results/Views/ResultActions.hpp"

class QLabel;
class QMenu;
class QTableView;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

class AppModel;
class SheetLayout;
class TableSortHeader;

/// The sheet of a small-objects group of the map: its members with size and state, how many and how much
/// they are, and a double-click that shows a member in the main window. The group's folder is found again
/// by its path when the tree on screen is replaced, and the sheet closes when it is gone.
class SmallObjectsSheet : public QDialog {
    Q_OBJECT
public:
    SmallObjectsSheet(AppModel& model, ResultActions actions, SmallObjectsGroup group,
                      std::shared_ptr<const sablemere::ScanTree> tree, std::string rootName, QWidget* parent = nullptr);
    ~SmallObjectsSheet() override;

    QTableView& table() { return *table_; }
    const std::vector<ChildRow>& rows() const;
    SheetLayout& frame() { return *frame_; }
    /// A double-click on `row`: closes the sheet, then shows the member in the main window.
    void activate(int row);
    std::unique_ptr<QMenu> contextMenu(int row);
    bool isSorting() const { return rows_.isRunning(); }

    /// Opens a folder, or selects any other item in its parent's list (opening the parent, leaving the
    /// changes list) and asks the list to scroll to it.
    static void showInAnalyzer(AppModel& model, sablemere::NodeID node, sablemere::NodeID parent);

private:
    class TableModel;

    void treeChanged();
    void reload();
    void showRows(BackgroundRows<ChildRow>::Rows rows);
    void refreshSelection();

    QPointer<AppModel> model_;
    ResultActions actions_;
    SmallObjectsGroup group_;
    std::shared_ptr<const sablemere::ScanTree> tree_;
    std::optional<ItemReference> parent_;
    std::string rootName_;
    std::unique_ptr<TableModel> tableModel_;
    BackgroundRows<ChildRow> rows_;
    SheetLayout* frame_ = nullptr;
    QTableView* table_ = nullptr;
    TableSortHeader* sortHeader_ = nullptr;
    bool syncing_ = false;
};

}  // namespace ferrowind
