#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "Ferrowind/Model/BackgroundRows.hpp"
#include "Ferrowind/Results/IssueRows.hpp"
#include "Ferrowind/Results/Views/ResultActions.hpp"

class QLabel;
class QMenu;
class QTableView;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

class AppModel;
class InaccessibleHelp;
class SheetLayout;
class TableSortHeader;

/// "Items That Couldn't Be Read": one row per issue of the shown tree with its problem and the system's
/// message, the counts by problem above them, and what would let the items be read. Sort, selection, the
/// row under the pointer and the path copied last live in the model.
class IssuesSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int minimumRowHeight = 44;

    IssuesSheet(AppModel& model, ResultActions actions, std::shared_ptr<const sablemere::ScanTree> tree,
                QWidget* parent = nullptr);
    ~IssuesSheet() override;

    QTableView& table() { return *table_; }
    SheetLayout& frame() { return *frame_; }
    const std::vector<IssueRows::Row>& rows() const;
    /// The menu of the first row of `ids` (none when it is not among the rows).
    std::unique_ptr<QMenu> contextMenu(const std::vector<std::int64_t>& ids);
    bool showsHelp() const;
    bool isSorting() const { return rows_.isRunning(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TableModel;

    void treeChanged();
    void reload();
    void showRows(BackgroundRows<IssueRows::Row>::Rows rows);
    void refreshSelection();
    void refreshHeights();
    void hoverRow(std::optional<std::int64_t> id);
    std::optional<int> rowOfId(std::int64_t id) const;

    QPointer<AppModel> model_;
    ResultActions actions_;
    std::shared_ptr<const sablemere::ScanTree> tree_;
    std::unique_ptr<TableModel> tableModel_;
    BackgroundRows<IssueRows::Row> rows_;
    SheetLayout* frame_ = nullptr;
    InaccessibleHelp* help_ = nullptr;
    QTableView* table_ = nullptr;
    TableSortHeader* sortHeader_ = nullptr;
    std::map<std::string, int> heights_;
    int heightsWidth_ = -1;
    std::optional<std::int64_t> pointerRow_;
    std::optional<int> detailsRow_;
    bool syncing_ = false;
};

}  // namespace ferrowind
