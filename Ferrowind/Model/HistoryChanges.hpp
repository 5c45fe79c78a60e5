#pragma once
#include <memory>

namespace sablemere {
class SnapshotComparison;
}

namespace ferrowind {

/// The changes between the baseline snapshot of the chosen period and the shown result's snapshot.
struct HistoryChanges {
    std::shared_ptr<const sablemere::SnapshotComparison> comparison;
};

}  // namespace ferrowind
