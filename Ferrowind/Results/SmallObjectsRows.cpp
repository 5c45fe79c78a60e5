/*
 * Builds the rows of a small-objects group from a slice of its parent's children, then sorts, adds
 * up and describes them. The functions keep no state: make returns a fresh vector, sort reorders
 * the caller's vector in place, and summary takes the count and the total as arguments.
 */
#include "Ferrowind/Results/SmallObjectsRows.hpp"

#include <algorithm>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

std::vector<ChildRow> SmallObjectsRows::make(const sablemere::ScanTree& tree, sablemere::NodeID parent,
                                             std::int64_t lower, std::int64_t upper) {
    std::vector<ChildRow> rows;
    if (parent.rawValue < 0 || parent.rawValue >= tree.nodeCount()) return rows;
    const auto children = tree.childSlice(parent);
    const auto count = static_cast<std::int64_t>(children.size());
    const std::int64_t from = std::clamp<std::int64_t>(lower, 0, count);
    // The upper end is clamped from `from`, so a reversed range comes out empty instead of
    // negative: of 10 children, [8, 15) gives positions 8 and 9, and [12, 5) gives from = to = 10.
    const std::int64_t to = std::clamp<std::int64_t>(upper, from, count);
    rows.reserve(static_cast<std::size_t>(to - from));
    for (std::int64_t i = from; i < to; ++i) {
        rows.push_back(ChildRow::make(sablemere::NodeID{children[static_cast<std::size_t>(i)]}, tree));
    }
    return rows;
}

void SmallObjectsRows::sort(std::vector<ChildRow>& rows, const TableSort& order) {
    if (order.column == "name") {
        std::stable_sort(rows.begin(), rows.end(), [&](const ChildRow& a, const ChildRow& b) {
            const int c = compareRowNames(a.name, b.name);
            // Descending order swaps the comparison rather than reversing the result, so rows with
            // equal names keep their given order both ways.
            return order.ascending ? c < 0 : c > 0;
        });
    } else if (order.column == "size") {
        std::stable_sort(rows.begin(), rows.end(), [&](const ChildRow& a, const ChildRow& b) {
            return order.ascending ? a.bytes < b.bytes : a.bytes > b.bytes;
        });
    }
}

std::int64_t SmallObjectsRows::total(const std::vector<ChildRow>& rows) {
    std::int64_t sum = 0;
    for (const auto& row : rows) sum = sablemere::saturatingAdd(sum, row.bytes);
    return sum;
}

std::string SmallObjectsRows::title(const std::string& parentName) {
    return localized("Small Objects in \u201c%1\u201d", {sablemere::readableName(parentName)});
}

std::string SmallObjectsRows::summary(std::int64_t count, std::int64_t total, const TextLocale& locale) {
    return localized("%1 items too small to draw separately, %2 in total. This group exists only in the map; it "
                     "isn't a folder.",
                     {groupedNumber(count, locale.numbers), sablemere::ByteFormat::string(total, locale.numbers)});
}

}  // namespace ferrowind
