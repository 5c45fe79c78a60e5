/*
 * Shows a list of directory entries as a table of names, dates and sizes. The entries arrive
 * together with their sort order and locale, are sorted once, and replace the old rows in a single
 * reset; everything a view reads afterwards comes from that stored state. A click on a header only
 * emits a request, so the rows keep their order until the entries are set again.
 */
#include "Ferrowind/HistoryViews/DatedListingModel.hpp"

#include <algorithm>

#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::LiveEntry;

DatedListingModel::DatedListingModel(QObject* parent) : QAbstractTableModel(parent) {}

std::string DatedListingModel::columnKey(int column) {
    switch (column) {
    case nameColumn: return "name";
    case modifiedColumn: return "modified";
    case sizeColumn: return "size";
    }
    return {};
}

void DatedListingModel::setEntries(std::vector<LiveEntry> entries, const std::string& sortColumn, bool ascending,
                                   TextLocale locale) {
    // Compares in ascending sense; any key other than name and size falls through to the date.
    auto less = [&sortColumn](const LiveEntry& a, const LiveEntry& b) {
        if (sortColumn == "name") return compareRowNames(a.name, b.name) < 0;
        if (sortColumn == "size") return a.allocated < b.allocated;
        // An absent date is the most distant past.
        if (!a.modified || !b.modified) return !a.modified && b.modified;
        return *a.modified < *b.modified;
    };
    // Another key leaves the entries in the order they came, though order_ below still records it.
    if (sortColumn == "name" || sortColumn == "modified" || sortColumn == "size") {
        // Swapping the arguments turns the order round while equal entries keep their incoming
        // order, which a negated comparison would not allow.
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const LiveEntry& a, const LiveEntry& b) { return ascending ? less(a, b) : less(b, a); });
    }
    // The sort is finished by now, so the reset covers only the swap of the stored state.
    beginResetModel();
    entries_ = std::move(entries);
    locale_ = std::move(locale);
    order_ = TableSort{sortColumn, ascending};
    endResetModel();
}

int DatedListingModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int DatedListingModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant DatedListingModel::data(const QModelIndex& index, int role) const {
    // Rows outside the current entries give an empty value, which also covers an index from before
    // a shorter list was set.
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(entries_.size())) return {};
    const LiveEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == nameColumn) return QString::fromStdString(sablemere::readableName(entry.name));
        if (index.column() == modifiedColumn) {
            return entry.modified ? QString::fromStdString(dateTimeText(*entry.modified, locale_))
                                  : QStringLiteral("\u2014");
        }
        // Reached by whatever column is neither name nor date.
        return QString::fromStdString(sablemere::ByteFormat::string(entry.allocated, locale_.numbers));
    case Qt::TextAlignmentRole:
        if (index.column() == sizeColumn) return QVariant::fromValue(Qt::AlignTrailing | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeading | Qt::AlignVCenter);
    // The id is the entry's raw name, while the name column shows a readable form that may differ;
    // match rows by the id.
    case idRole: return QString::fromStdString(entry.name);
    case kindRole: return static_cast<int>(entry.kind);
    default: return {};
    }
}

QVariant DatedListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case nameColumn: return QString::fromStdString(localized("Name"));
    case modifiedColumn: return QString::fromStdString(localized("Modified"));
    case sizeColumn: return QString::fromStdString(localized("Size"));
    }
    return {};
}

void DatedListingModel::sort(int column, Qt::SortOrder order) {
    const std::string key = columnKey(column);
    // A column without a key, such as -1, emits nothing.
    if (!key.empty()) emit sortRequested(QString::fromStdString(key), order == Qt::AscendingOrder);
}

}  // namespace ferrowind
