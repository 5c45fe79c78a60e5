#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "Ferrowind/HistoryViews/MapChanges.hpp"
#include "SablemereCore/Maps/ChangeProjection.hpp"
#include "SablemereCore/Maps/SunburstGeometry.hpp"

namespace ferrowind {

/// Where the change overlay puts its bands and badges. Pure geometry: the renderer draws what it answers.
struct ChangeOverlay {
    /// A badge's text: an optional mark, the coloured arrow and the amount, joined without separators.
    struct BadgeText {
        std::string lead;
        std::string arrow;
        std::string amount;
        bool grew = false;
    };
    using TextOf = std::function<BadgeText(const MapChanges::Label&)>;
    /// The size of a badge's text within a proposed 300 × 40 points.
    using Measure = std::function<QSizeF(const BadgeText&)>;

    struct Badge {
        /// Index into the pieces.
        std::size_t piece = 0;
        BadgeText text;
        /// The badge's background, text size plus 4 points left and right and 1 above and below.
        QRectF rect;
        QPointF center;
    };

    /// A badge's text: the change in the arrow style of the change labels.
    static BadgeText labelText(const MapChanges::Label& label);

    /// The start of a piece's band, widened to at least 3 points on the outer arc but never before the
    /// segment's start.
    static double bandStart(const sablemere::ChangeProjection::Piece& piece, const sablemere::SunburstGeometry& geometry);

    /// The badges that find room, inner rings first and clockwise within a ring: each at the first of the
    /// band's middle, just past its end or just before its start that lies inside the canvas and keeps 2
    /// points from the centre square and every earlier badge.
    static std::vector<Badge> placeBadges(const std::vector<sablemere::ChangeProjection::Piece>& pieces,
                                          const std::unordered_map<sablemere::NodeID, MapChanges::Label>& labels,
                                          const sablemere::SunburstGeometry& geometry, const TextOf& textOf,
                                          const Measure& measure);
};

}  // namespace ferrowind
