/*
 * Turns the pieces of a change projection into badge rectangles. placeBadges asks its two
 * callbacks for a badge's text and size, uses bandStart to find the arc the band covers, and tries
 * up to three spots along it. Angles are fractions of a full turn until SunburstGeometry::angle
 * converts them for the sine and cosine. The taken rectangles are remembered for one call, so the
 * visiting order decides which badges win the space.
 */
#include "Ferrowind/Map/ChangeOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"

namespace ferrowind {

using sablemere::ChangeProjection;
using sablemere::SunburstGeometry;

ChangeOverlay::BadgeText ChangeOverlay::labelText(const MapChanges::Label& label) {
    const ChangeLabel change(label.bytes, label.isUncertain, ChangeLabel::Style::arrow);
    auto parts = change.unknownText();
    return {std::move(parts.lead), std::move(parts.arrow), std::move(parts.amount),
            change.arrowTint() == ChangeLabel::Tint::grew};
}

double ChangeOverlay::bandStart(const ChangeProjection::Piece& piece, const SunburstGeometry& geometry) {
    const double outer = geometry.outerRadius(piece.ring);
    // The share of a full turn that 3 points take on the outer arc: at a radius of 100 this is 3 /
    // 628.3, about 0.0048. A radius of 0 or less can't be divided by and gets a whole turn
    // instead.
    const double g = outer > 0 ? 3 / (2 * std::numbers::pi * outer) : 1;
    // The inner min moves the start back when the band is too narrow. The outer max is applied
    // last so that the segment's start wins, even if the band then stays under 3 points.
    return std::max(piece.segmentStart, std::min(piece.end - g, piece.start));
}

std::vector<ChangeOverlay::Badge> ChangeOverlay::placeBadges(
    const std::vector<ChangeProjection::Piece>& pieces,
    const std::unordered_map<sablemere::NodeID, MapChanges::Label>& labels, const SunburstGeometry& geometry,
    const TextOf& textOf, const Measure& measure) {
    std::vector<Badge> badges;
    if (labels.empty() || pieces.empty()) return badges;

    std::vector<std::size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (pieces[a].ring != pieces[b].ring) return pieces[a].ring < pieces[b].ring;
        return pieces[a].start < pieces[b].start;
    });

    const double r = geometry.centerRadius;
    std::vector<QRectF> occupied{QRectF(geometry.centerX - r, geometry.centerY - r, 2 * r, 2 * r)};
    const QRectF canvas(0, 0, 2 * geometry.centerX, 2 * geometry.centerY);

    for (const std::size_t index : order) {
        const ChangeProjection::Piece& piece = pieces[index];
        const auto label = labels.find(piece.node);
        if (label == labels.end()) continue;
        BadgeText text = textOf(label->second);
        const QSizeF size = measure(text);
        const double w = size.width(), h = size.height();
        const double mid = geometry.innerRadius(piece.ring) + geometry.ringThickness / 2;
        if (!(mid > 0)) continue;
        // The turn that the text plus 10 points needs at mid-ring: a text 40 wide at radius 80
        // needs 50 / 502.7, about 0.1. The middle spot is a candidate only if the band is that
        // long.
        const double a = (w + 10) / (2 * std::numbers::pi * mid);
        const double start = bandStart(piece, geometry);

        double candidates[3];
        std::size_t count = 0;
        if (a <= piece.end - start) candidates[count++] = (start + piece.end) / 2;
        candidates[count++] = piece.end + a / 2;
        candidates[count++] = start - a / 2;

        for (std::size_t i = 0; i < count; ++i) {
            const double theta = SunburstGeometry::angle(candidates[i]);
            const QPointF p(geometry.centerX + mid * std::cos(theta), geometry.centerY + mid * std::sin(theta));
            const QRectF rect(p.x() - w / 2 - 4, p.y() - h / 2 - 1, w + 8, h + 2);
            if (!canvas.contains(rect)) continue;
            const bool free = std::none_of(occupied.begin(), occupied.end(), [&](const QRectF& taken) {
                return taken.adjusted(-2, -2, 2, 2).intersects(rect);
            });
            if (!free) continue;
            occupied.push_back(rect);
            // The text can be moved out because the break ends the tries for this piece. A piece
            // whose spots all fail gets no badge.
            badges.push_back({index, std::move(text), rect, p});
            break;
        }
    }
    return badges;
}

}  // namespace ferrowind
