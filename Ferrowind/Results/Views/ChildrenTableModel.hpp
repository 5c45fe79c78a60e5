#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAbstractTableModel>

#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// The rows of the contents list over the navigator's rows, read in place (never copied), in their order.
/// What every row shares (the tree, the folder's total, the hovered row, the row holding a deeper
/// selection, the colours, the unreadable and moved-out items) is worked out once per change as a
/// `Frame`; cells are made from it and the row on demand.
class ChildrenTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { nameColumn = 0, sizeColumn = 1, shareColumn = 2 };
    static constexpr int columns = 3;
    enum Role {
        /// Int: the row's node.
        nodeRole = Qt::UserRole + 1,
    };

    struct Frame {
        std::shared_ptr<const sablemere::ScanTree> tree;
        sablemere::NodeID folder;
        std::int64_t folderTotal = 0;
        bool folderContentsUnread = false;
        std::optional<MapPaint> paint;
        std::unordered_set<sablemere::NodeID> allowable;
        std::unordered_set<sablemere::NodeID> movedOut;
        std::string home;
        std::function<void()> rescan;
        bool canReveal = false;
        sablemere::NumberLocale locale;
    };

    explicit ChildrenTableModel(QObject* parent = nullptr);

    /// The rows to show; the vector is owned by the caller and must outlive its use here. A new folder
    /// resets the table; new rows of the same folder (a preview's refresh) update it in place, so the
    /// scroll position, selection and hover stay.
    void setRows(const std::vector<ChildRow>* rows, bool sameFolder);
    /// Redraws every row.
    void setFrame(Frame frame);
    const Frame& frame() const { return frame_; }
    /// The hovered row and the row that holds a deeper selection; only the rows whose mark changed redraw.
    void setMarks(std::optional<sablemere::NodeID> hovered, std::optional<sablemere::NodeID> holder);
    std::optional<sablemere::NodeID> hovered() const { return hovered_; }
    std::optional<sablemere::NodeID> holder() const { return holder_; }
    const std::vector<ChildRow>& rows() const;
    /// The position of a node's row; built once per set of rows, at first need.
    std::optional<int> rowOf(sablemere::NodeID node) const;
    std::optional<sablemere::NodeID> nodeAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    /// URLs of the rows whose items pass the check; none (no drag) when none does.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    /// Checks an item before it is dragged out; without one nothing drags.
    std::function<std::optional<QUrl>(sablemere::NodeID)> dragURL;

private:
    void rowChanged(std::optional<sablemere::NodeID> node);
    void buildIndex() const;

    const std::vector<ChildRow>* rows_ = nullptr;
    int shownCount_ = 0;
    Frame frame_;
    std::optional<sablemere::NodeID> hovered_;
    std::optional<sablemere::NodeID> holder_;
    /// Row positions by node: a table over the rows' id range when the ids lie close, else a hash.
    mutable std::unordered_map<sablemere::NodeID, int> index_;
    mutable std::vector<std::int32_t> denseIndex_;
    mutable std::int32_t indexBase_ = 0;
    mutable bool indexBuilt_ = false;
};

}  // namespace ferrowind
