#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "Ferrowind/Model/TableSort.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/LiveEntry.hpp"

namespace ferrowind {

/// Which listing the changes pane asks for: the folder on screen within one result session. Sessions are
/// told apart by serial number, so a new session never passes for an old one that happened to share its
/// address.
struct DatedListingKey {
    /// Relative to the tree's root.
    std::string folder;
    /// The result session's serial number; 0 without a session.
    std::uint64_t session = 0;
    friend bool operator==(const DatedListingKey&, const DatedListingKey&) = default;
};

/// The current items of a folder as read from the disk, newest first by default, for folders whose changes
/// the snapshots cannot tell. Items without a date sort as the most distant past and show "—".
class DatedListingModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { nameColumn = 0, modifiedColumn = 1, sizeColumn = 2 };
    enum Role {
        /// Text: the item's name, unique within the folder.
        idRole = Qt::UserRole + 1,
        /// Int: the item's `NodeKind`.
        kindRole,
    };

    explicit DatedListingModel(QObject* parent = nullptr);

    /// Shows the entries in the given order ("name", "modified" or "size").
    void setEntries(std::vector<sablemere::LiveEntry> entries, const std::string& sortColumn, bool ascending,
                    TextLocale locale = TextLocale::current());
    const std::vector<sablemere::LiveEntry>& entries() const { return entries_; }
    /// The order the entries were last given in.
    const TableSort& order() const { return order_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

    static std::string columnKey(int column);

signals:
    void sortRequested(const QString& column, bool ascending);

private:
    std::vector<sablemere::LiveEntry> entries_;
    TextLocale locale_ = TextLocale::current();
    TableSort order_{"modified", false};
};

}  // namespace ferrowind
