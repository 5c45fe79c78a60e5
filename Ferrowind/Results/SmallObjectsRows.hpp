#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Model/TableSort.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// The members of a small-objects group as rows of its sheet, its texts and its sort.
struct SmallObjectsRows {
    /// The rows of the children at positions [lower, upper) of `parent`, in the parent's order. The range is
    /// clamped to the children the parent has in `tree` (a tree on screen may have replaced the group's);
    /// a parent that is no folder of `tree` has none.
    static std::vector<ChildRow> make(const sablemere::ScanTree& tree, sablemere::NodeID parent, std::int64_t lower,
                                      std::int64_t upper);
    /// Sorts by the table's stored order: "name" (natural order) or "size"; any other key keeps the order.
    /// Rows that compare equal keep their order.
    static void sort(std::vector<ChildRow>& rows, const TableSort& order);
    /// The rows' bytes added up, held at the largest value.
    static std::int64_t total(const std::vector<ChildRow>& rows);

    /// "Small Objects in “NAME”".
    static std::string title(const std::string& parentName);
    /// "N items too small to draw separately, SIZE in total. …" ("items" also for 1).
    static std::string summary(std::int64_t count, std::int64_t total, const TextLocale& locale = TextLocale::current());
};

}  // namespace ferrowind
