/*
 * Fits a centre disc and equally thick rings into a view and maps points back to them. The
 * constructor derives the radii, on which hit and minimumSpan then rely. Fractions from hit start
 * straight up; angle shifts them by a quarter turn for drawing.
 */
#include "SablemereCore/Maps/SunburstGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

namespace {

constexpr double kCenterShare = 0.24;
constexpr double kSmallestCenterRadius = 56;
/// The largest double below 1: a hit never reads as a full turn.
constexpr double kLargestFraction = 0.9999999999999999;

}  // namespace

SunburstGeometry::SunburstGeometry(std::int64_t maxRings, double width, double height, double minimumRingThickness,
                                   double inset)
    : centerX(width / 2), centerY(height / 2) {
    double radius = std::min(width, height) / 2 - inset;
    if (!(radius >= 0)) radius = 0;
    // At least 56 points, but never beyond the radius: 300 gives 72, 200 gives 56 instead of 48,
    // and 40 gives 40, which leaves no room for rings.
    centerRadius = std::min(std::max(radius * kCenterShare, kSmallestCenterRadius), radius);
    if (minimumRingThickness > 0) {
        const std::int64_t fitting = clampedInt64((radius - centerRadius) / minimumRingThickness);
        ringCount = std::max<std::int64_t>(std::min(fitting, maxRings), 0);
        // With 228 points left and a minimum of 50, four rings fit and each widens to 57.
        if (ringCount >= 1) ringThickness = (radius - centerRadius) / static_cast<double>(ringCount);
    }
}

SunburstGeometry::Hit SunburstGeometry::hit(double x, double y) const {
    const double dx = x - centerX;
    const double dy = y - centerY;
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance <= centerRadius) return Center{};
    if (ringThickness <= 0) return Outside{};
    const double ring = std::trunc((distance - centerRadius) / ringThickness);
    // Written so that a NaN coordinate also lands outside.
    if (!(ring < static_cast<double>(ringCount))) return Outside{};
    // The swapped arguments put zero straight up, growing clockwise: a point level with the centre
    // on its right yields pi / 2, a fraction of 0.25.
    double angle = std::atan2(dx, -dy);
    if (angle < 0) angle += 2 * std::numbers::pi;
    return Ring{static_cast<std::int64_t>(ring), std::min(angle / (2 * std::numbers::pi), kLargestFraction)};
}

double SunburstGeometry::minimumSpan(std::int64_t ring, double length) const {
    const double outer = outerRadius(ring);
    if (!(outer > 0)) return 1.0;
    return length / (outer * 2 * std::numbers::pi);
}

double SunburstGeometry::angle(double fraction) { return 2 * std::numbers::pi * fraction - std::numbers::pi / 2; }

}  // namespace sablemere
