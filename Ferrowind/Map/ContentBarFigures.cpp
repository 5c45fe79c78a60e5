/*
 * Works out how a node's bytes are split for the content bar and turns that split into laid-out
 * segments. make settles the legend state first, because the parts are read only when it is ready,
 * then the node's size, then the volume's space if the node is the root. segments scales those
 * stored figures to a width, so one result can be laid out at several widths.
 */
#include "Ferrowind/Map/ContentBarFigures.hpp"

#include <algorithm>
#include <limits>

#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

ContentBarFigures ContentBarFigures::make(MapPaint paint, sablemere::NodeID node, bool hasTree,
                                          std::optional<sablemere::VolumeCapacity> capacity) {
    ContentBarFigures figures;
    figures.paint = std::move(paint);
    figures.node = node;
    const MapPaint& p = figures.paint;
    // Content colours depend on currentContent alone. The other modes need a tree and a mode
    // available for it before a missing map counts as waiting.
    if (p.mode == sablemere::ColorMode::contentType) {
        figures.legend = p.currentContent() != nullptr ? LegendState::ready : LegendState::waiting;
    } else if (!hasTree || !p.tree) {
        figures.legend = LegendState::unavailable;
    } else if (!sablemere::isAvailable(p.mode, *p.tree)) {
        figures.legend = LegendState::unavailable;
    } else {
        figures.legend = p.currentMap() != nullptr ? LegendState::ready : LegendState::waiting;
    }
    const bool inTree = p.tree && p.contains(node);
    if (figures.legend == LegendState::ready && inTree) figures.parts = p.parts(node);
    figures.size = inTree ? std::max<std::int64_t>(p.tree->allocated(node), 0) : 0;

    if (node == sablemere::NodeID::root && capacity && inTree) {
        const std::int64_t limit = std::numeric_limits<std::int64_t>::max() - figures.size;
        // Capped so that size plus available can't overflow 64 bits in the sums below.
        figures.available = std::min(std::max<std::int64_t>(capacity->available, 0), limit);
        // With size 60 and 30 available, a reported total of 100 leaves 10 unaccounted; a reported
        // 80 is raised to 90 and leaves 0.
        figures.total = std::max(figures.size + figures.available, capacity->total);
        figures.unaccounted = std::max<std::int64_t>(figures.total - figures.size - figures.available, 0);
        figures.hasCapacity = true;
    } else {
        figures.total = figures.size;
    }
    return figures;
}

std::vector<ContentBarFigures::Segment> ContentBarFigures::segments(double width) const {
    std::vector<Segment> made;
    const double scale = width / static_cast<double>(std::max<std::int64_t>(total, 1));
    double x = 0;
    const auto add = [&](Segment segment) {
        segment.x = x;
        // One point of the share becomes the gap: 60 of 100 bytes at width 300 gives 179 points,
        // and the next segment starts at 180. A share under 1 point gets width 0 but still moves x
        // on by 1.
        segment.width = std::max(scale * static_cast<double>(segment.bytes) - 1, 0.0);
        x += segment.width + 1;
        made.push_back(std::move(segment));
    };
    if (paint.mode == sablemere::ColorMode::onDiskVsSize) {
        add(Segment{Segment::Kind::leading, size, paint.color(node, 0), std::nullopt});
    } else if (parts.empty()) {
        add(Segment{Segment::Kind::leading, size, MapPaint::neutral(0, paint.isDark), std::nullopt});
    }
    for (const auto& part : parts) add(Segment{Segment::Kind::part, part.bytes, part.color, part.group});
    if (unaccounted >= 1) add(Segment{Segment::Kind::unaccounted, unaccounted, {}, std::nullopt});
    if (available >= 1) add(Segment{Segment::Kind::available, available, {}, std::nullopt});
    return made;
}

}  // namespace ferrowind
