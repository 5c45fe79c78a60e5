/*
 * Checks how change bands and their badges are placed on a sunburst map, by calling the geometry
 * functions directly, without a window or painter. Angles are fractions of the full circle, and
 * lengths in points become fractions by dividing by the circumference at the radius in question.
 * The local place() gives each piece a label holding its own change and measures each text as one
 * fixed size, so the results don't depend on fonts. Expected centres come from pointAt(), over the
 * same geometry that the placement is given.
 */
#include <gtest/gtest.h>

#include <random>

#include "Ferrowind/Map/ChangeOverlay.hpp"
#include "tests/Ferrowind/Map/Views/MapTestSupport.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

using namespace ferrowind;
using namespace ferrowind::maptest;
using namespace sablemere;
using Piece = ChangeProjection::Piece;

namespace {

const SunburstGeometry geometry{4, 400, 400, 34, 10};

ChangeOverlay::BadgeText text(const MapChanges::Label& label) {
    return {label.isUncertain ? "≈ " : "", label.bytes > 0 ? "▲" : "▼", " " + std::to_string(std::abs(label.bytes)),
            label.bytes > 0};
}

// A label is made for each piece from its change, keyed by node, so two pieces of one node would
// share the label of the later one. The fixed size is that of the text alone; the badge rectangle
// comes out larger.
std::vector<ChangeOverlay::Badge> place(const std::vector<Piece>& pieces, QSizeF size = {40, 12},
                                        const SunburstGeometry& g = geometry) {
    std::unordered_map<NodeID, MapChanges::Label> labels;
    for (const auto& piece : pieces) labels[piece.node] = {piece.change, false};
    return ChangeOverlay::placeBadges(pieces, labels, g, text, [=](const ChangeOverlay::BadgeText&) { return size; });
}

double midRadius(std::int64_t ring) { return geometry.innerRadius(ring) + geometry.ringThickness / 2; }

void expectAt(const ChangeOverlay::Badge& badge, std::int64_t ring, double fraction) {
    const QPointF want = pointAt(geometry, midRadius(ring), fraction);
    EXPECT_NEAR(badge.center.x(), want.x(), 1e-9);
    EXPECT_NEAR(badge.center.y(), want.y(), 1e-9);
}

}  // namespace

TEST(ChangeOverlay, BandsAreAtLeastThreePointsButNeverBeforeTheSegment) {
    // Three points of arc along the outer edge of ring 0, as a fraction of the circle: the least
    // width a band may have there.
    const double g = 3 / (2 * std::numbers::pi * geometry.outerRadius(0));
    struct Case {
        double segmentStart, start, end, band;
    };
    for (auto c : {Case{0.1, 0.2, 0.3, 0.2},               // wide enough already
                   Case{0.1, 0.2999, 0.3, 0.3 - g},        // widened towards the start
                   Case{0.2995, 0.2999, 0.3, 0.2995}}) {   // a sliver is covered whole, no further
        EXPECT_NEAR(ChangeOverlay::bandStart({NodeID{1}, 0, c.start, c.end, 5, c.segmentStart}, geometry), c.band, 1e-12)
            << c.start;
    }
    // With a default-constructed geometry the band takes the whole segment: it starts at 0.2,
    // although the piece itself starts at 0.5.
    EXPECT_EQ(ChangeOverlay::bandStart({NodeID{1}, 0, 0.5, 0.6, 5, 0.2}, SunburstGeometry{}), 0.2);
}

TEST(ChangeOverlay, ShrunkToATenthGivesABandOfNineTenths) {
    const MapFixture fixture;
    const auto layout = fixture.layout(geometry);
    // "shot.jpg" holds 300 bytes now and held 3000 before.
    const auto projection = ChangeProjection::make(
        *layout, NodeID::root, [&](NodeID n, NodeID focus) { return fixture.tree->isAncestor(focus, n); },
        [](NodeID n) { return n == NodeID{4} ? std::optional<std::int64_t>(-2700) : std::nullopt; });
    ASSERT_TRUE(projection);
    ASSERT_EQ(projection->pieces.size(), 1u);
    const Piece& piece = projection->pieces[0];
    const double span = piece.end - piece.segmentStart;
    // The segment stands for the larger of the two sizes, 3000 bytes, and the band for the 2700
    // that went: 2700 / 3000 = 0.9 of the span, measured back from the end.
    EXPECT_NEAR((piece.end - ChangeOverlay::bandStart(piece, geometry)) / span, 0.9, 1e-9);
    const auto badges = place(projection->pieces);
    ASSERT_EQ(badges.size(), 1u);
    EXPECT_EQ(badges[0].text.arrow, "▼");
    EXPECT_FALSE(badges[0].text.grew);
}

TEST(ChangeOverlay, CandidatesInOrderMiddleThenPastTheEndThenBeforeTheStart) {
    // The badge's room as a fraction of the circle at the middle of ring 1. A badge beside its
    // band is centred half of this away from the band's edge, hence the a / 2 below.
    const double a = 50 / (2 * std::numbers::pi * midRadius(1));  // a 40-point text plus 10
    // Wide: the middle of the band. Narrow: just past its end.
    auto badges = place({{NodeID{1}, 1, 0.0, 0.3, 10, 0.0}, {NodeID{2}, 1, 0.32, 0.34, 10, 0.32}});
    ASSERT_EQ(badges.size(), 2u);
    expectAt(badges[0], 1, 0.15);
    expectAt(badges[1], 1, 0.34 + a / 2);
    // Past the end is taken by the first badge: just before the start.
    badges = place({{NodeID{1}, 1, 0.45, 0.60, 10, 0.45}, {NodeID{2}, 1, 0.47, 0.50, -10, 0.47}});
    ASSERT_EQ(badges.size(), 2u);
    // (0.45 + 0.60) / 2 = 0.525. The second piece's place past its end, 0.50 + a / 2, falls on
    // this badge, so it moves to the other side, 0.47 - a / 2.
    expectAt(badges[0], 1, 0.525);
    expectAt(badges[1], 1, 0.47 - a / 2);
    EXPECT_EQ(badges[1].text.arrow, "▼");
}

TEST(ChangeOverlay, InnerRingsAndEarlierAnglesWinTheRoom) {
    // Listed outer ring first; the inner ring and, on one ring, the earlier start are placed first.
    const auto badges = place({{NodeID{3}, 1, 0.30, 0.31, 10, 0.30},
                               {NodeID{2}, 0, 0.40, 0.41, 10, 0.40},
                               {NodeID{1}, 0, 0.10, 0.11, 10, 0.10}});
    ASSERT_EQ(badges.size(), 3u);
    // `piece` is an index into the list as it was passed in, while the badges come back in the
    // order they were placed, so the expected indices run 2, 1, 0.
    EXPECT_EQ(badges[0].piece, 2u);
    EXPECT_EQ(badges[1].piece, 1u);
    EXPECT_EQ(badges[2].piece, 0u);
}

TEST(ChangeOverlay, BadgesStayInTheCanvasClearOfTheCentreAndTwoPointsApart) {
    // The seed is fixed, but the standard leaves the distributions' output to the library. The
    // checks below are therefore rules that hold for any arrangement, not exact positions.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> fraction(0, 0.98);
    std::uniform_int_distribution<int> ring(0, 2);
    std::vector<Piece> pieces;
    for (int i = 0; i < 200; ++i) {
        // At most 0.98, so a piece's end at s + 0.02 stays within the circle.
        const double s = fraction(random);
        pieces.push_back({NodeID{i + 1}, ring(random), s + 0.01, s + 0.02, i % 2 ? 5 : -5, s});
    }
    const auto badges = place(pieces, {38, 13});
    ASSERT_FALSE(badges.empty());
    EXPECT_LT(badges.size(), pieces.size());
    const double r = geometry.centerRadius;
    // The square around the centre disc, which is stricter than the disc: a badge may not cut the
    // square's corners either.
    const QRectF centre(geometry.centerX - r, geometry.centerY - r, 2 * r, 2 * r);
    for (std::size_t i = 0; i < badges.size(); ++i) {
        EXPECT_TRUE(QRectF(0, 0, 400, 400).contains(badges[i].rect));
        EXPECT_FALSE(badges[i].rect.intersects(centre.adjusted(-2, -2, 2, 2)));
        EXPECT_DOUBLE_EQ(badges[i].rect.width(), 38 + 8);
        EXPECT_DOUBLE_EQ(badges[i].rect.height(), 13 + 2);
        // Growing one rectangle by 2 on each side and finding no overlap means a gap of at least 2
        // points. With j below i each pair is compared once.
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(badges[i].rect.intersects(badges[j].rect.adjusted(-2, -2, 2, 2)));
    }
}

TEST(ChangeOverlay, NoRoomOrNoLabelGivesNoBadge) {
    std::vector<Piece> pieces;
    for (int i = 0; i < 8; ++i) pieces.push_back({NodeID{i + 1}, 0, i / 8.0 + 0.05, i / 8.0 + 0.1, 5, i / 8.0});
    // A text as large as the space around the centre disc.
    EXPECT_TRUE(place(pieces, {140, 40}).empty());
    // A canvas too small for the rings' badges.
    EXPECT_TRUE(place(pieces, {40, 12}, SunburstGeometry(4, 200, 200, 34, 10)).size() <= 4);
    // These small texts are refused for want of a label, not of room: first with no labels at all,
    // then with one that belongs to a node outside the list.
    EXPECT_TRUE(ChangeOverlay::placeBadges(pieces, {}, geometry, text, [](auto&) { return QSizeF(10, 10); }).empty());
    const std::unordered_map<NodeID, MapChanges::Label> other{{NodeID{99}, {5, false}}};
    EXPECT_TRUE(ChangeOverlay::placeBadges(pieces, other, geometry, text, [](auto&) { return QSizeF(10, 10); }).empty());
}
