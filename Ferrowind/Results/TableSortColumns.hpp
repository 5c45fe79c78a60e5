#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Model/TableSort.hpp"

namespace ferrowind {

/// The columns of a table whose sort order the model keeps as a `TableSort`: the key of each column by its
/// position, empty for a column that cannot be sorted. Translates the stored order to the header's
/// indicator and a header click back to an order.
struct TableSortColumns {
    std::vector<std::string> keys;

    struct Indicator {
        int column = 0;
        bool ascending = true;
        friend bool operator==(const Indicator&, const Indicator&) = default;
    };

    /// The column that shows the order; none when the stored key names no column of this table (the rows
    /// then keep the order they were given).
    std::optional<Indicator> indicator(const TableSort& sort) const;
    /// The order after a click on `column`: the sorted column flips, another column starts ascending. None
    /// for a column without a key: the click changes nothing.
    std::optional<TableSort> clicked(int column, const TableSort& current) const;
    /// The position of `key`, or -1.
    int column(std::string_view key) const;

    static const TableSortColumns& changes();
    static const TableSortColumns& dated();
    static const TableSortColumns& smallObjects();
    static const TableSortColumns& issues();

    /// The children table keeps its order in the navigator: Name sorts by name, Size by size, Share not.
    static std::optional<Indicator> childrenIndicator(const std::vector<ChildRowComparator>& order);
    static std::optional<std::vector<ChildRowComparator>> childrenClicked(int column,
                                                                          const std::vector<ChildRowComparator>& order);
};

}  // namespace ferrowind
