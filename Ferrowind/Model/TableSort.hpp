#pragma once
#include <string>

namespace ferrowind {

/// The sort order of one table: the key of the sorted column and its direction. The table owns its keys.
struct TableSort {
    std::string column;
    bool ascending = true;

    friend bool operator==(const TableSort&, const TableSort&) = default;
};

}  // namespace ferrowind
