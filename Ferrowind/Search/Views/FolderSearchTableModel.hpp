#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QPointer>

#include "Ferrowind/Search/FolderSearchSession.hpp"

namespace ferrowind {

class AppModel;

/// The rows of the folder search's results: by size (largest first, equal sizes in search order), or the
/// session's matches in its order. Within one revision new matches are inserted at the end; a new session or
/// revision resets the rows. The folder column's cell is a `SearchResultCell` under `CellRole`.
class FolderSearchTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { folderColumn = 0, sizeColumn = 1 };
    static constexpr int CellRole = Qt::UserRole + 1;

    explicit FolderSearchTableModel(AppModel& model, QObject* parent = nullptr);
    ~FolderSearchTableModel() override;

    /// What changed when the rows followed the session.
    enum class Change { none, reset, appended, reordered };
    /// Follows the session's matches; `session` may be another one than before.
    Change update(const std::shared_ptr<FolderSearchSession>& session);
    /// The rows in the current order of the session, keeping the revision (after a header click).
    void reorder();

    const FolderSearchSession* session() const { return session_.data(); }
    const std::vector<FolderSearchMatch>& rows() const { return rows_; }
    std::optional<sablemere::NodeID> node(int row) const;
    /// The first row of the node, or -1.
    int row(sablemere::NodeID node) const;

    /// The row under the pointer, whose copy button shows; -1 for none.
    int hoveredRow() const { return hoveredRow_; }
    void setHoveredRow(int row);
    /// The folder whose copy button shows a check mark.
    std::optional<sablemere::NodeID> copiedNode() const { return copiedNode_; }
    void setCopiedNode(std::optional<sablemere::NodeID> node);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<FolderSearchMatch> displayed() const;
    /// Takes the session's matches beyond the rows into the size order.
    void mergeNewMatches();

    AppModel& model_;
    QPointer<FolderSearchSession> session_;
    std::int64_t revision_ = -1;
    std::vector<FolderSearchMatch> rows_;
    int hoveredRow_ = -1;
    std::optional<sablemere::NodeID> copiedNode_;
};

}  // namespace ferrowind
