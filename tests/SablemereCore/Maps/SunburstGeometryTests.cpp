/*
 * Checks how a view's size becomes a centre disc with rings around it, and how a point is turned
 * back into the centre, a ring with a fraction of the turn, or outside. The constructor settles
 * the radii and the ring count, and the hit test and the span calculation are checked against
 * those figures. Fractions start at twelve o'clock and run clockwise, with y growing downwards.
 * The layout tests look sectors up by the same fractions, so origin and direction must agree
 * between the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "SablemereCore/Maps/SunburstGeometry.hpp"

using namespace sablemere;
using Hit = SunburstGeometry::Hit;

namespace {

SunburstGeometry mapViewGeometry(double width, double height) { return SunburstGeometry(4, width, height, 34, 10); }

}  // namespace

// The radius is half the shorter side less the inset: 200 / 2 - 10 = 90 and 900 / 2 - 10 = 440. In
// the small view 90 - 56 = 34 just fits one ring of the minimum thickness. In the large one the
// four rings allowed share 334.4 and grow to 83.6 each.
TEST(SunburstGeometry, ReproducesTheWorkedExamples) {
    const auto small = SunburstGeometry(4, 300, 200, 34, 10);
    EXPECT_EQ(small.centerX, 150);
    EXPECT_EQ(small.centerY, 100);
    EXPECT_EQ(small.centerRadius, 56);  // 90 × 0.24 = 21.6 is below 56
    EXPECT_EQ(small.ringCount, 1);
    EXPECT_EQ(small.ringThickness, 34);
    EXPECT_EQ(small.outerRadius(0), 90);

    const auto large = SunburstGeometry(4, 900, 900, 34, 10);
    EXPECT_DOUBLE_EQ(large.centerRadius, 105.6);
    EXPECT_EQ(large.ringCount, 4);  // 334.4 ÷ 34 would fit 9
    EXPECT_DOUBLE_EQ(large.ringThickness, 83.6);
    EXPECT_DOUBLE_EQ(large.outerRadius(3), 440);
}

// The centre includes its own edge, so distance 56 still hits it, while the last ring excludes its
// outer edge, so distance 90 is already outside.
TEST(SunburstGeometry, AHitOnTheCentreRadiusIsTheCentre) {
    const auto g = SunburstGeometry(4, 300, 200, 34, 10);  // centre (150, 100), centre radius 56
    EXPECT_EQ(g.hit(150, 44), Hit(SunburstGeometry::Center{}));
    EXPECT_EQ(g.hit(150 + 56, 100), Hit(SunburstGeometry::Center{}));
    EXPECT_EQ(g.hit(150, 43.99), Hit(SunburstGeometry::Ring{0, 0}));
    EXPECT_EQ(g.hit(150, 10.01), Hit(SunburstGeometry::Ring{0, 0}));
    EXPECT_EQ(g.hit(150, 10), Hit(SunburstGeometry::Outside{}));  // the outer edge of the only ring
}

// The centre's minimum of 56 gives way to the radius of 40, which leaves nothing for rings.
TEST(SunburstGeometry, AViewTooSmallForTheCentreDiscHasNoRings) {
    const auto g = mapViewGeometry(100, 100);  // radius 40
    EXPECT_EQ(g.centerRadius, 40);
    EXPECT_EQ(g.ringCount, 0);
    EXPECT_EQ(g.ringThickness, 0);
    EXPECT_EQ(g.hit(50, 50), Hit(SunburstGeometry::Center{}));
    EXPECT_EQ(g.hit(50, 10), Hit(SunburstGeometry::Center{}));
    EXPECT_EQ(g.hit(50, 9.5), Hit(SunburstGeometry::Outside{}));
    EXPECT_EQ(g.hit(0, 0), Hit(SunburstGeometry::Outside{}));
}

// 10 / 2 - 20 is negative, so the radius is held at 0 and only the exact middle point still hits
// the centre.
TEST(SunburstGeometry, AnInsetLargerThanTheViewGivesAnEmptyDisc) {
    const auto g = SunburstGeometry(4, 10, 10, 34, 20);
    EXPECT_EQ(g.centerRadius, 0);
    EXPECT_EQ(g.ringCount, 0);
    EXPECT_EQ(g.hit(5, 5), Hit(SunburstGeometry::Center{}));
    EXPECT_EQ(g.hit(5, 4), Hit(SunburstGeometry::Outside{}));
}

TEST(SunburstGeometry, NoMinimumThicknessMeansNoRings) {
    for (double thickness : {0.0, -5.0}) {
        const auto g = SunburstGeometry(4, 900, 900, thickness, 10);
        EXPECT_EQ(g.ringCount, 0) << thickness;
        EXPECT_EQ(g.ringThickness, 0) << thickness;
    }
}

TEST(SunburstGeometry, HitsTheCentreEachRingAndOutside) {
    const auto g = mapViewGeometry(900, 900);  // centre (450, 450), centre radius 105.6, rings of 83.6
    EXPECT_EQ(g.hit(450, 450), Hit(SunburstGeometry::Center{}));
    EXPECT_EQ(g.hit(450, 450 - 105.7), Hit(SunburstGeometry::Ring{0, 0}));  // straight up, just outside
    for (std::int64_t ring = 0; ring < 4; ++ring) {
        const double middle = g.innerRadius(ring) + g.ringThickness / 2;
        EXPECT_EQ(g.hit(450 + middle, 450), Hit(SunburstGeometry::Ring{ring, 0.25})) << ring;
        EXPECT_EQ(g.hit(450, 450 + middle), Hit(SunburstGeometry::Ring{ring, 0.5})) << ring;
        EXPECT_EQ(g.hit(450 - middle, 450), Hit(SunburstGeometry::Ring{ring, 0.75})) << ring;
    }
    EXPECT_EQ(g.hit(450, 450 - 440.01), Hit(SunburstGeometry::Outside{}));
    EXPECT_EQ(g.hit(0, 0), Hit(SunburstGeometry::Outside{}));
    // Comparisons with NaN are false, so such a point must not fall through to a ring.
    EXPECT_EQ(g.hit(std::numeric_limits<double>::quiet_NaN(), 450), Hit(SunburstGeometry::Outside{}));
}

TEST(SunburstGeometry, AFractionNeverReachesAFullTurn) {
    const auto g = mapViewGeometry(900, 900);
    // Just left of twelve o'clock the angle rounds to a full turn.
    const auto hit = g.hit(std::nextafter(450.0, 0.0), 150);
    ASSERT_TRUE(std::holds_alternative<SunburstGeometry::Ring>(hit));
    // This is the largest double below 1. Sector lookup finds nothing at 1.0, so an unclamped
    // fraction would miss the last sector.
    EXPECT_EQ(std::get<SunburstGeometry::Ring>(hit).fraction, 0.9999999999999999);
    EXPECT_LT(std::get<SunburstGeometry::Ring>(hit).fraction, 1.0);
}

TEST(SunburstGeometry, MinimumSpanIsALengthOnTheOuterEdge) {
    const auto g = mapViewGeometry(900, 900);
    EXPECT_DOUBLE_EQ(g.minimumSpan(3, 1.5), 1.5 / (440 * 2 * std::numbers::pi));
    EXPECT_GT(g.minimumSpan(0, 1.5), g.minimumSpan(3, 1.5));
    // An empty disc has no circumference to measure against, so the span is a whole turn.
    EXPECT_EQ(SunburstGeometry(4, 10, 10, 34, 20).minimumSpan(0, 1.5), 1.0);
}

TEST(SunburstGeometry, DrawingAngleStartsAtTwelveOClock) {
    EXPECT_DOUBLE_EQ(SunburstGeometry::angle(0), -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(SunburstGeometry::angle(0.25), 0);
    EXPECT_DOUBLE_EQ(SunburstGeometry::angle(0.5), std::numbers::pi / 2);
}
