#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "SablemereCore/Maps/SunburstSector.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;

/// The sectors of the rings around one folder: ring 0 holds its children, ring 1 theirs, and so on.
/// Each ring is sorted by start and its sectors do not overlap.
struct SunburstLayout {
    NodeID root;
    std::int64_t rootBytes = 0;
    std::vector<std::vector<SunburstSector>> rings;

    /// Lays out at most max(ringCount, sectorBudget) node and small-objects sectors, plus the volume's
    /// unaccounted and available sectors when a capacity is given. `minimumSpan` gives, per ring, the
    /// smallest span worth drawing. The cost follows the sectors drawn, not the size of the tree.
    static SunburstLayout make(const ScanTree& tree, NodeID root, std::int64_t ringCount, std::int64_t sectorBudget,
                               std::optional<VolumeCapacity> capacity,
                               const std::function<double(std::int64_t ring)>& minimumSpan);

    std::int64_t sectorCount() const;
    /// The sector under an angle of a ring. Beyond the layout's rings only the volume sectors of ring 0
    /// answer, since they are drawn out to the edge.
    std::optional<SunburstSector> sector(std::int64_t ring, double fraction) const;

    friend bool operator==(const SunburstLayout&, const SunburstLayout&) = default;
};

}  // namespace sablemere
