/*
 * Gives a row's share of its folder as text, or a dash where no share can be stated.
 */
#include "Ferrowind/Results/RowShare.hpp"

#include "Ferrowind/Results/PercentText.hpp"

namespace ferrowind {

using sablemere::NodeFlags;

RowShare RowShare::make(const ChildRow& row, std::int64_t folderTotal, const sablemere::NumberLocale& locale) {
    // Zero bytes with one of these flags means not measured yet or not fully, so "0.0%" would
    // mislead.
    const bool unmeasuredZero = row.bytes == 0 && (row.flags.contains(NodeFlags::allocatedLowerBound) ||
                                                   row.flags.contains(NodeFlags::contentsUnread) ||
                                                   row.flags.contains(NodeFlags::stillScanning));
    if (folderTotal < 1 || row.kind == sablemere::NodeKind::mountPoint ||
        row.flags.contains(NodeFlags::allocatedUnknown) || unmeasuredZero) {
        return RowShare{"\u2014", false};
    }
    // Dividing as doubles keeps the fraction: 125 of 1000 gives "12.5%", where integers would give
    // 0.
    return RowShare{percentText(static_cast<double>(row.bytes) / static_cast<double>(folderTotal), 1, locale), true};
}

}  // namespace ferrowind
