#pragma once
#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>

#include "Ferrowind/Results/TableSortColumns.hpp"

class QHeaderView;

namespace ferrowind {

/// Keeps a table header's sort indicator to the order the model holds, and turns a click on a header into
/// a request for a new order. The header never sorts by itself: a click on a column without a key changes
/// nothing, not even the indicator, and an order the header cannot show hides it.
class TableSortHeader : public QObject {
    Q_OBJECT
public:
    using Read = std::function<std::optional<TableSortColumns::Indicator>()>;
    using Clicked = std::function<void(int column)>;

    TableSortHeader(QHeaderView* header, Read read, Clicked clicked);

    /// Shows the order read now.
    void refresh();

    /// For a table whose order is a `TableSort` of the model.
    static TableSortHeader* bind(QHeaderView* header, const TableSortColumns& columns,
                                 std::function<TableSort()> get, std::function<void(TableSort)> set);

private:
    QPointer<QHeaderView> header_;
    Read read_;
    Clicked clicked_;
};

}  // namespace ferrowind
