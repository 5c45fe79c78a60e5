#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QTableView>

#include "SablemereCore/Scan/NodeID.hpp"

class QMenu;

namespace ferrowind {

class AppModel;
class FolderSearchSession;
class FolderSearchTableModel;
class SearchResultDelegate;

/// The results of the open folder search as a table: it follows the session as batches arrive, keeps the
/// selection in step with it, previews the hovered row on the map, sorts by search order or size from the
/// header, and offers the folder commands. Its own changes to rows, header and selection never write back
/// into the session.
class FolderSearchResults final : public QTableView {
    Q_OBJECT

public:
    using Delay = std::function<void(QObject* context, std::chrono::milliseconds delay, std::function<void()> action)>;
    static constexpr std::chrono::milliseconds copiedMarkInterval{1500};

    explicit FolderSearchResults(AppModel& model, QWidget* parent = nullptr);
    ~FolderSearchResults() override;

    void setSession(std::shared_ptr<FolderSearchSession> session);
    FolderSearchTableModel& rows() const { return *rows_; }

    /// The context menu of a row, which it selects first; none outside the rows.
    std::unique_ptr<QMenu> makeMenu(int row);
    /// The pointer is over `row` (or over no row: -1).
    void hover(int row);
    void copyPath(int row);
    /// How the copy button's check mark is taken back; tests drive it by hand.
    Delay delay;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void update();
    void selectSessionNode();
    void headerClicked(int section);
    void rowSelected();
    void openRow(const QModelIndex& index);
    void hoverAtCursor();
    std::optional<sablemere::NodeID> sessionSelection() const;

    AppModel& model_;
    std::shared_ptr<FolderSearchSession> session_;
    FolderSearchTableModel* rows_ = nullptr;
    SearchResultDelegate* delegate_ = nullptr;
    bool updating_ = false;
    bool restoring_ = false;
    std::int64_t copyGeneration_ = 0;
};

}  // namespace ferrowind
