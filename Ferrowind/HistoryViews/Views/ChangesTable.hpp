#pragma once
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "Ferrowind/HistoryViews/ChangesTableModel.hpp"
#include "Ferrowind/HistoryViews/DatedListingModel.hpp"
#include "Ferrowind/Widgets/PlaceName.hpp"

class QLabel;
class QStackedWidget;
class QTableView;

namespace ferrowind {

class ChangeFocus;
class EmptyStatePage;
class TableSortHeader;

/// The list pane's changes: the table of the folder's changes, or in its place why they cannot be told, or
/// the folder's current items by date. Hovering a row focuses the map on the place; the selection lives in
/// the change focus.
class ChangesTable : public QWidget {
    Q_OBJECT

public:
    explicit ChangesTable(ChangeFocus* focus, QWidget* parent = nullptr);

    ChangesTableModel& model() { return changes_; }
    DatedListingModel& datedListing() { return dated_; }
    QTableView& table() { return *table_; }
    /// Applies the model's input and shows the table, its empty state or the dated listing.
    void setInput(ChangesTableModel::Input input);
    /// The page on screen: 0 the table, 1 an empty state, 2 the dated listing.
    int shownPage() const;
    /// Where a row's warning is drawn, in the table's viewport; empty for a row without one.
    QRect warningRect(int row) const;
    /// What a change row's name cell shows (none for the rest row), and where, in the table's viewport.
    std::optional<PlaceName> placeName(int row) const;
    QRect placeNameRect(int row) const;

signals:
    /// A double click on a row whose place is in the tree.
    void showNodeRequested(int node);
    /// A double click on an item of the dated listing.
    void openChildRequested(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int usualChangeColumnWidth = 130;
    void syncSelectionFromFocus();
    /// Widens the change column to its widest label.
    void fitChangeColumn();
    void hover(const QModelIndex& index);

    QPointer<ChangeFocus> focus_;
    ChangesTableModel changes_;
    DatedListingModel dated_;
    QStackedWidget* pages_ = nullptr;
    QTableView* table_ = nullptr;
    QTableView* datedTable_ = nullptr;
    QLabel* introduction_ = nullptr;
    EmptyStatePage* empty_ = nullptr;
    TableSortHeader* changesHeader_ = nullptr;
    TableSortHeader* datedHeader_ = nullptr;
    std::optional<std::string> hoveredPath_;
    bool syncing_ = false;
    /// The change column's width as last set here; another is the user's.
    int changeColumnWidth_ = usualChangeColumnWidth;
};

}  // namespace ferrowind
