/*
 * Turns the size changes of items drawn in a sunburst layout into bands at the trailing edge of
 * their sectors. The layout gives the sectors, and the two callbacks passed to make decide which
 * items lie inside the focus and how much they changed.
 */
#include "SablemereCore/Maps/ChangeProjection.hpp"

#include <algorithm>

#include "SablemereCore/Maps/SunburstLayout.hpp"

namespace sablemere {

namespace {

bool showsNode(const SunburstLayout& layout, NodeID node) {
    for (const auto& ring : layout.rings) {
        for (const auto& sector : ring) {
            if (sector.node() == node) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<ChangeProjection> ChangeProjection::make(const SunburstLayout& layout, NodeID focus,
                                                       const std::function<bool(NodeID, NodeID)>& isInside,
                                                       const std::function<std::optional<std::int64_t>(NodeID)>& change) {
    // The root is accepted without a search of the sectors.
    if (focus != layout.root && !showsNode(layout, focus)) return std::nullopt;

    ChangeProjection projection;
    for (const auto& ring : layout.rings) {
        for (const auto& sector : ring) {
            const auto* node = std::get_if<NodeID>(&sector.content);
            // Sectors without a node get no band, and a size of at least 1 keeps a zero divisor
            // out of the fraction below.
            if (node == nullptr || sector.bytes < 1) continue;
            if (*node != focus && !isInside(*node, focus)) continue;
            const std::optional<std::int64_t> delta = change(*node);
            if (!delta || *delta == 0) continue;

            // With 100 bytes now, a change of +25 covers the last 25/100 of the sector, -50 the
            // last 50/150, and +300 is capped to the whole.
            const double bytes = static_cast<double>(sector.bytes);
            const double changed = static_cast<double>(*delta);
            // Growth is the share of the current size that is new; a loss is the share of the former
            // size that is gone. Doubles keep the former size from overflowing.
            const double fraction = std::min(changed > 0 ? changed / bytes : -changed / (bytes - changed), 1.0);
            projection.pieces.push_back(Piece{
                .node = *node,
                .ring = sector.ring,
                .start = sector.end - (sector.end - sector.start) * fraction,
                .end = sector.end,
                .change = *delta,
                .segmentStart = sector.start,
            });
        }
    }
    return projection;
}

}  // namespace sablemere
