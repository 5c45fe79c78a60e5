#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

struct SunburstLayout;

/// Bands over the sectors of a layout that stand for the bytes each item gained or lost.
struct ChangeProjection {
    struct Piece {
        NodeID node;
        std::int64_t ring = 0;
        /// The band covers the trailing part of the sector, from `start` to `end` (the sector's end).
        double start = 0;
        double end = 0;
        /// Positive when the item grew, negative when it shrank.
        std::int64_t change = 0;
        /// The start of the item's whole sector.
        double segmentStart = 0;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    std::vector<Piece> pieces;

    /// The bands of every node sector at or inside `focus`, in ring order and then angular order; none when
    /// the focus is neither the layout's root nor shown as a node sector.
    static std::optional<ChangeProjection> make(const SunburstLayout& layout, NodeID focus,
                                                const std::function<bool(NodeID node, NodeID focus)>& isInside,
                                                const std::function<std::optional<std::int64_t>(NodeID)>& change);

    friend bool operator==(const ChangeProjection&, const ChangeProjection&) = default;
};

}  // namespace sablemere
