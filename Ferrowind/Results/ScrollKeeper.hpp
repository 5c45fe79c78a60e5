#pragma once
#include <cstdint>
#include <optional>

#include "SablemereCore/Scan/NodeID.hpp"

namespace ferrowind {

/// Decides when a table scrolls the row that holds the selection into view: when another folder is shown,
/// the selection or its row moves, the model asks again, a sort by name ends or the table is resized. A
/// request waits until no sort runs and the table shows exactly the rows it was given. No widgets.
class ScrollKeeper {
public:
    /// What the table shows now.
    struct Update {
        sablemere::NodeID root;
        std::optional<sablemere::NodeID> selection;
        /// The position of the selection's row; 0 without one.
        int row = 0;
        int rowCount = 0;
        bool isSorting = false;
        std::int64_t revealRequest = 0;
    };

    void update(const Update& next);
    /// The table's visible area got a size; a change brings the selected row back into view.
    void resized(int width, int height);
    /// With the table's current number of rows: the row to scroll to now, which ends the request; none
    /// while the request must wait (or there is none).
    std::optional<int> attempt(int tableRows);

    std::optional<int> pendingRow() const { return pendingRow_; }

private:
    std::optional<sablemere::NodeID> root_;
    std::optional<sablemere::NodeID> selection_;
    std::int64_t revealRequest_ = -1;
    bool wasSorting_ = false;
    std::optional<int> pendingRow_;
    int expectedRows_ = 0;
    int currentRow_ = 0;
    std::optional<std::pair<int, int>> lastSize_;
    bool isSorting_ = false;
};

}  // namespace ferrowind
