/*
 * Translates between a stored sort order and the header of a table, in both directions: which
 * column carries the indicator, and what order a click produces. Tables that store a TableSort use
 * the key lists below, where a key's place in the list is its column; the children table stores
 * comparators instead and has its own pair of functions. Nothing here sorts rows or keeps an
 * order, so the caller has to store the one it gets back.
 */
#include "Ferrowind/Results/TableSortColumns.hpp"

namespace ferrowind {

std::optional<TableSortColumns::Indicator> TableSortColumns::indicator(const TableSort& sort) const {
    const int at = column(sort.column);
    if (at < 0) return std::nullopt;
    return Indicator{at, sort.ascending};
}

std::optional<TableSort> TableSortColumns::clicked(int position, const TableSort& current) const {
    if (position < 0 || position >= static_cast<int>(keys.size())) return std::nullopt;
    const std::string& key = keys[static_cast<std::size_t>(position)];
    if (key.empty()) return std::nullopt;
    if (key == current.column) return TableSort{key, !current.ascending};
    return TableSort{key, true};
}

int TableSortColumns::column(std::string_view key) const {
    // An empty key stands for a column that cannot be sorted, so an empty stored key must not
    // match one, such as the third of issues().
    if (key.empty()) return -1;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return static_cast<int>(i);
    }
    return -1;
}

const TableSortColumns& TableSortColumns::changes() {
    static const TableSortColumns columns{{"name", "change", "now"}};
    return columns;
}

const TableSortColumns& TableSortColumns::dated() {
    static const TableSortColumns columns{{"name", "modified", "size"}};
    return columns;
}

const TableSortColumns& TableSortColumns::smallObjects() {
    static const TableSortColumns columns{{"name", "size"}};
    return columns;
}

const TableSortColumns& TableSortColumns::issues() {
    static const TableSortColumns columns{{"item", "problem", ""}};
    return columns;
}

namespace {
constexpr int childrenNameColumn = 0;
constexpr int childrenSizeColumn = 1;
}  // namespace

std::optional<TableSortColumns::Indicator> TableSortColumns::childrenIndicator(
    const std::vector<ChildRowComparator>& order) {
    if (order.empty()) return std::nullopt;
    // Only the first comparator counts for the header; further ones leave no sign there.
    switch (order.front().key) {
    case ChildRowComparator::Key::name: return Indicator{childrenNameColumn, order.front().ascending};
    case ChildRowComparator::Key::bytes: return Indicator{childrenSizeColumn, order.front().ascending};
    case ChildRowComparator::Key::other: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<ChildRowComparator>> TableSortColumns::childrenClicked(
    int column, const std::vector<ChildRowComparator>& order) {
    ChildRowComparator::Key key;
    if (column == childrenNameColumn) {
        key = ChildRowComparator::Key::name;
    } else if (column == childrenSizeColumn) {
        key = ChildRowComparator::Key::bytes;
    } else {
        return std::nullopt;
    }
    if (!order.empty() && order.front().key == key) {
        // The result holds this one comparator, so further ones in the old order are dropped.
        return std::vector<ChildRowComparator>{ChildRowComparator{key, !order.front().ascending}};
    }
    return std::vector<ChildRowComparator>{ChildRowComparator{key, true}};
}

}  // namespace ferrowind
