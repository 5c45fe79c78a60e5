/*
 * Feeds a Qt table view with name, size and share cells made on demand from a row vector that the
 * caller owns. The rows come in through `setRows`, what they share through `setFrame` and the
 * highlighted rows through `setMarks`; each stores its values and signals the cells to redraw, and
 * `data` then builds a cell from the current row, frame and marks. The row count told to the view
 * is kept apart from the vector and changes only between Qt's begin and end calls. Lookup from
 * node to row uses an index that every `setRows` drops and the next `rowOf` rebuilds.
 */
#include "Ferrowind/Results/Views/ChildrenTableModel.hpp"

#include <algorithm>
#include <limits>

#include <QFont>
#include <QMimeData>
#include <QUrl>

#include "Ferrowind/Results/RowShare.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Results/Views/ItemDelegate.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Results/Views/NameCell.hpp"
#include "Ferrowind/Results/Views/ShareCell.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::NodeID;

namespace {
// Lets `rows()` return a reference even while no vector is set.
const std::vector<ChildRow> noRows;
}

ChildrenTableModel::ChildrenTableModel(QObject* parent) : QAbstractTableModel(parent) {
    // Gives numbers a locale before the first `setFrame`, which replaces the whole frame, locale
    // included.
    frame_.locale = currentNumberLocale();
}

const std::vector<ChildRow>& ChildrenTableModel::rows() const { return rows_ ? *rows_ : noRows; }

// Null `rows` counts as an empty list. `sameFolder` chooses between a full reset, which makes
// views drop selection and scroll position, and an update in place.
void ChildrenTableModel::setRows(const std::vector<ChildRow>* rows, bool sameFolder) {
    const int count = rows ? static_cast<int>(rows->size()) : 0;
    // The index maps nodes to positions in the old rows, so it goes before any signal below can
    // lead a listener to `rowOf`.
    indexBuilt_ = false;
    index_.clear();
    denseIndex_.clear();
    if (!sameFolder) {
        beginResetModel();
        rows_ = rows;
        shownCount_ = count;
        endResetModel();
        return;
    }
    // The same folder refreshed (a preview's poll): grow or shrink at the end and redraw the rest, so that the
    // view keeps its scroll position and its selection model its rows.
    if (count > shownCount_) {
        // Qt takes an inclusive range and wants it announced before the count changes: going from
        // 5 to 8 rows inserts 5 to 7, and going from 8 to 5 removes 5 to 7.
        beginInsertRows({}, shownCount_, count - 1);
        rows_ = rows;
        shownCount_ = count;
        endInsertRows();
    } else if (count < shownCount_) {
        beginRemoveRows({}, count, shownCount_ - 1);
        rows_ = rows;
        shownCount_ = count;
        endRemoveRows();
    } else {
        rows_ = rows;
    }
    // Growing or shrinking at the end says nothing about the rows before it, which may now hold
    // other items or sizes, so every cell is redrawn.
    if (shownCount_ > 0) emit dataChanged(index(0, 0), index(shownCount_ - 1, columns - 1));
}

void ChildrenTableModel::setFrame(Frame frame) {
    frame_ = std::move(frame);
    if (shownCount_ > 0) emit dataChanged(index(0, 0), index(shownCount_ - 1, columns - 1));
}

void ChildrenTableModel::setMarks(std::optional<NodeID> hovered, std::optional<NodeID> holder) {
    // Both marks are stored before the first signal, so a view that repaints at once reads the new
    // pair. The old values are kept to redraw the rows that lose their mark.
    const auto oldHovered = hovered_;
    const auto oldHolder = holder_;
    hovered_ = hovered;
    holder_ = holder;
    if (oldHovered != hovered_) {
        rowChanged(oldHovered);
        rowChanged(hovered_);
    }
    if (oldHolder != holder_) {
        rowChanged(oldHolder);
        rowChanged(holder_);
    }
}

void ChildrenTableModel::rowChanged(std::optional<NodeID> node) {
    if (!node) return;
    // Marks show only in the name cell, so the other columns are left alone. A node without a row
    // here is skipped.
    if (const auto row = rowOf(*node)) emit dataChanged(index(*row, nameColumn), index(*row, nameColumn));
}

std::optional<int> ChildrenTableModel::rowOf(NodeID node) const {
    if (!indexBuilt_) buildIndex();
    // An empty hash means the dense table is in use or there are no rows; in the latter case the
    // table has size 0 and every slot falls outside it.
    if (!index_.empty()) {
        const auto found = index_.find(node);
        if (found == index_.end()) return std::nullopt;
        return found->second;
    }
    // Computed in 64 bits so that ids far apart can't overflow; an id below the base gives a
    // negative slot.
    const std::int64_t slot = static_cast<std::int64_t>(node.rawValue) - indexBase_;
    if (slot < 0 || slot >= static_cast<std::int64_t>(denseIndex_.size())) return std::nullopt;
    const std::int32_t row = denseIndex_[static_cast<std::size_t>(slot)];
    if (row < 0) return std::nullopt;
    return row;
}

void ChildrenTableModel::buildIndex() const {
    const auto& all = rows();
    const std::size_t count = std::min(all.size(), static_cast<std::size_t>(std::max(shownCount_, 0)));
    // Set even for an empty list, so that lookups don't try again until `setRows` clears it.
    indexBuilt_ = true;
    if (count == 0) return;
    // A folder's items were mostly read together, so their ids lie close: a table over the id range is built
    // in one pass and read without hashing, where a hash of a million rows would hold up the window.
    std::int32_t lowest = all[0].id.rawValue;
    std::int32_t highest = lowest;
    for (std::size_t i = 1; i < count; ++i) {
        lowest = std::min(lowest, all[i].id.rawValue);
        highest = std::max(highest, all[i].id.rawValue);
    }
    const std::int64_t span = static_cast<std::int64_t>(highest) - lowest + 1;
    // At most about four slots per row, plus 1024 so that short lists nearly always qualify. With
    // 1000 rows the limit is 5024: ids 5000 to 8999 span 4000 and get the table, while ids 5000 to
    // 49999 span 45000 and get the hash.
    if (span <= 4 * static_cast<std::int64_t>(count) + 1024) {
        indexBase_ = lowest;
        denseIndex_.assign(static_cast<std::size_t>(span), -1);
        for (std::size_t i = 0; i < count; ++i) {
            std::int32_t& row = denseIndex_[static_cast<std::size_t>(all[i].id.rawValue - lowest)];
            // -1 marks an id without a row. If an id occurs twice its first row wins, as it does
            // with `emplace` below.
            if (row < 0) row = static_cast<std::int32_t>(i);
        }
        return;
    }
    index_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) index_.emplace(all[i].id, static_cast<int>(i));
}

std::optional<NodeID> ChildrenTableModel::nodeAt(int row) const {
    if (row < 0 || row >= shownCount_ || row >= static_cast<int>(rows().size())) return std::nullopt;
    return rows()[static_cast<std::size_t>(row)].id;
}

// The table is flat: only the invisible root has rows, so a valid parent has none.
int ChildrenTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownCount_; }

int ChildrenTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

QVariant ChildrenTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows().size())) return {};
    const ChildRow& row = rows()[static_cast<std::size_t>(index.row())];
    // Answered before the column is looked at, so any cell of a row gives its node.
    if (role == nodeRole) return row.id.rawValue;
    switch (index.column()) {
    case nameColumn:
        if (role == ItemDelegate::NameCellRole) {
            NameCell cell;
            cell.row = row;
            // An unset mark compares unequal to every id, so no row is marked then.
            cell.isHovered = hovered_ == row.id;
            cell.containsSelection = holder_ == row.id;
            if (frame_.paint) cell.swatch = ItemStyle::color(frame_.paint->color(row.id, 0));
            cell.showsStatus = true;
            if (frame_.allowable.contains(row.id)) {
                cell.accessFix = AccessFix{frame_.tree, row.id, frame_.home, frame_.rescan};
            }
            cell.isGone = frame_.movedOut.contains(row.id);
            cell.canReveal = frame_.canReveal;
            return QVariant::fromValue(cell);
        }
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return QString::fromStdString(sablemere::readableName(row.name));
        }
        return {};
    case sizeColumn:
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(sizeText(row.bytes, row.flags, row.kind, frame_.locale));
        case Qt::AccessibleTextRole:
            // Screen readers get the variant that can give the status in place of a size; the
            // visible cell uses `sizeText`.
            return QString::fromStdString(sizeOrStatusText(row.bytes, row.flags, row.kind, frame_.locale));
        case Qt::ToolTipRole: {
            // Rows without a status text get no tooltip.
            const auto text = statusShortText(row.flags, row.kind, row.issue, row.leadsToCoverage);
            if (text.empty()) return {};
            return ItemStyle::plainToolTip(text);
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
        }
    case shareColumn:
        switch (role) {
        case ItemDelegate::ShareCellRole: {
            // Drawn and plain text both come from `RowShare::make` with the same total and locale,
            // so what is painted and what is read aloud agree.
            const auto share = RowShare::make(row, frame_.folderTotal, frame_.locale);
            ShareCell cell;
            cell.share = QString::fromStdString(share.text);
            cell.isMeasured = share.isMeasured;
            if (frame_.paint) cell.composition = frame_.paint->parts(row.id);
            return QVariant::fromValue(cell);
        }
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(RowShare::make(row, frame_.folderTotal, frame_.locale).text);
        case Qt::ToolTipRole:
            return QString::fromStdString(
                frame_.folderContentsUnread
                    ? localized("Percentage of measured sizes in this folder. Unread items aren't included.")
                    : localized("Percentage of this folder's measured size"));
        default: return {};
        }
    default: return {};
    }
}

QVariant ChildrenTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case nameColumn: return QString::fromStdString(localized("Name"));
        case sizeColumn: return QString::fromStdString(localized("Size"));
        case shareColumn: return QString::fromStdString(localized("Share"));
        default: return {};
        }
    }
    // Size and share headings sit at the right; the name heading keeps the view's default.
    if (role == Qt::TextAlignmentRole && section != nameColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags ChildrenTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Every row claims to be draggable; whether a drag really starts is decided in `mimeData`.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList ChildrenTableModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* ChildrenTableModel::mimeData(const QModelIndexList& indexes) const {
    if (!dragURL) return nullptr;
    std::unordered_set<int> seen;
    QList<QUrl> urls;
    for (const auto& index : indexes) {
        // A selected row can arrive as one index per column, so three cells of row 4 must still
        // yield a single URL.
        if (!seen.insert(index.row()).second) continue;
        const auto node = nodeAt(index.row());
        if (!node) continue;
        if (auto url = dragURL(*node)) urls.push_back(*url);
    }
    // Null makes Qt's views start no drag. Otherwise the caller takes ownership of the new object.
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

}  // namespace ferrowind
