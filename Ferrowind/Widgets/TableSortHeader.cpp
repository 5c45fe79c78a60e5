#include "Ferrowind/Widgets/TableSortHeader.hpp"

#include <QHeaderView>
#include <QSignalBlocker>

namespace ferrowind {

TableSortHeader::TableSortHeader(QHeaderView* header, Read read, Clicked clicked)
    : QObject(header), header_(header), read_(std::move(read)), clicked_(std::move(clicked)) {
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // The header flips its own indicator before it reports the click; the order is the model's, so the
    // click is handed on and the indicator put back to what the model then holds.
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (clicked_) clicked_(column);
        refresh();
    });
    refresh();
}

void TableSortHeader::refresh() {
    if (!header_) return;
    const auto indicator = read_ ? read_() : std::nullopt;
    const QSignalBlocker blocker(header_);
    if (indicator) {
        header_->setSortIndicator(indicator->column, indicator->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    } else {
        header_->setSortIndicator(-1, Qt::AscendingOrder);
    }
    header_->viewport()->update();
}

TableSortHeader* TableSortHeader::bind(QHeaderView* header, const TableSortColumns& columns,
                                       std::function<TableSort()> get, std::function<void(TableSort)> set) {
    auto read = [columns, get] { return columns.indicator(get()); };
    auto clicked = [columns, get, set](int column) {
        if (const auto next = columns.clicked(column, get())) set(*next);
    };
    return new TableSortHeader(header, std::move(read), std::move(clicked));
}

}  // namespace ferrowind
