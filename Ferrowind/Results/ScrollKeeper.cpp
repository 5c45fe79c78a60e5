#include "Ferrowind/Results/ScrollKeeper.hpp"

namespace ferrowind {

void ScrollKeeper::update(const Update& next) {
    bool scrolls = false;
    if (!root_ || *root_ != next.root) {
        scrolls = true;
    } else if (!next.selection) {
        scrolls = false;
    } else if (!selection_ || *selection_ != *next.selection) {
        scrolls = true;
    } else if (currentRow_ != next.row || revealRequest_ != next.revealRequest) {
        scrolls = true;
    } else {
        // A sort by name has just finished: the row stands somewhere else now.
        scrolls = wasSorting_ && !next.isSorting;
    }

    root_ = next.root;
    selection_ = next.selection;
    revealRequest_ = next.revealRequest;
    wasSorting_ = next.isSorting;
    isSorting_ = next.isSorting;
    expectedRows_ = next.rowCount;
    currentRow_ = next.row;
    // A request still waiting follows the row wherever it went.
    if (scrolls || pendingRow_) pendingRow_ = next.row;
}

void ScrollKeeper::resized(int width, int height) {
    const std::pair size{width, height};
    if (lastSize_ == size) return;
    lastSize_ = size;
    if (selection_) pendingRow_ = currentRow_;
}

std::optional<int> ScrollKeeper::attempt(int tableRows) {
    if (isSorting_ || !pendingRow_ || expectedRows_ < 1) return std::nullopt;
    // The table has not applied the rows it was given yet.
    if (tableRows != expectedRows_ || *pendingRow_ >= tableRows) return std::nullopt;
    const int row = *pendingRow_;
    pendingRow_.reset();
    return row;
}

}  // namespace ferrowind
