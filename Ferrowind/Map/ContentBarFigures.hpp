#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "Ferrowind/Map/MapPaint.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace ferrowind {

/// Where the bytes of the shown node go in the colour mode in force: what the content bar under the map
/// and its legend draw. Worked out anew for every rendering.
struct ContentBarFigures {
    /// Whether the mode's colours can be shown: ready, being worked out, or not for this tree.
    enum class LegendState { ready, waiting, unavailable };

    struct Segment {
        enum class Kind { leading, part, unaccounted, available };
        Kind kind = Kind::part;
        std::int64_t bytes = 0;
        /// The part's colour, or the leading segment's.
        HSBColor color;
        /// The part's group.
        std::optional<sablemere::ColorGroup> group;
        double x = 0;
        double width = 0;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    MapPaint paint;
    sablemere::NodeID node;
    LegendState legend = LegendState::waiting;
    /// Empty unless the legend is ready.
    std::vector<PaintPart> parts;
    std::int64_t size = 0;
    /// The bytes the bar's width stands for.
    std::int64_t total = 0;
    /// Used space the scan did not account for; 0 below the root.
    std::int64_t unaccounted = 0;
    /// Free space; 0 below the root.
    std::int64_t available = 0;
    /// The node is the root and the volume's capacity is known.
    bool hasCapacity = false;

    /// `hasTree` tells whether the model has a tree on screen at all.
    static ContentBarFigures make(MapPaint paint, sablemere::NodeID node, bool hasTree,
                                  std::optional<sablemere::VolumeCapacity> capacity);

    sablemere::ColorMode mode() const { return paint.mode; }
    /// The bar's segments for a width: a leading segment (on-disk ratio, or neutral while the colours are
    /// not ready), one per part, then the unaccounted and the available space, 1 point apart.
    std::vector<Segment> segments(double width) const;
};

}  // namespace ferrowind
