/*
 * Checks the numbers behind the content bar without drawing anything. Each test describes what the
 * map shows as a MapPaint, passes it to ContentBarFigures::make with a node and, where it matters,
 * a volume's capacity, and reads the totals and the legend state from the result. The bar's
 * geometry comes from a second step, segments(), which spreads those totals over a given width.
 * One small tree with its content map serves nearly all the cases, so the expected values can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Ferrowind/Map/ContentBarFigures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

using namespace ferrowind;
using namespace sablemere;
using namespace sablemere::handmade;

namespace {

using State = ContentBarFigures::LegendState;
using Kind = ContentBarFigures::Segment::Kind;

// The rows are 0 root, 1 film.mp4, 2 docs, 3 a.pdf and 4 song.mp3. The files add up to 1,000
// bytes, and docs holds 300 of them.
struct Fixture {
    std::shared_ptr<const ScanTree> tree = makeTree({folder(-1, "root"), file(0, "film.mp4", 600), folder(0, "docs"),
                                                     file(2, "a.pdf", 300), file(0, "song.mp3", 100)});
    // Built from the tree, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    std::shared_ptr<const ContentMap> content = std::make_shared<ContentMap>(*tree);
    // Without content the paint looks as it does while the content is still being worked out. No
    // colour map is set either, so a mode that needs one finds none.
    MapPaint paint(ColorMode mode, bool withContent = true) const {
        return MapPaint{tree, mode, withContent ? content : nullptr, nullptr, false};
    }
};

TEST(ContentBarFigures, TotalsAtTheRootSpanTheVolume) {
    const Fixture f;
    const std::int64_t size = f.tree->allocated(NodeID::root);
    struct Case {
        std::optional<VolumeCapacity> capacity;
        NodeID node;
        std::int64_t total, unaccounted, available;
        bool hasCapacity;
    };
    // With a size of 1,000, the first case leaves 10,000 - 1,000 - 4,000 = 5,000 unaccounted. In
    // the second, 1,000 used and 500 free exceed the capacity of 1,100, so the total grows to
    // 1,500. Negative free space counts as 0, and a node below the root ignores the volume. In the
    // last case size plus free space would overflow, so the total stops at the largest value and
    // the free space gives way.
    const Case cases[] = {
        {VolumeCapacity{10'000, 4'000}, NodeID::root, 10'000, 10'000 - size - 4'000, 4'000, true},
        // The scanned size and the free space reach past the capacity: nothing unaccounted.
        {VolumeCapacity{size + 100, 500}, NodeID::root, size + 500, 0, 500, true},
        {VolumeCapacity{10'000, -20}, NodeID::root, 10'000, 10'000 - size, 0, true},
        {VolumeCapacity{0, 0}, NodeID::root, size, 0, 0, true},
        {VolumeCapacity{10'000, 4'000}, NodeID{2}, 300, 0, 0, false},
        {std::nullopt, NodeID::root, size, 0, 0, false},
        {VolumeCapacity{10, std::numeric_limits<std::int64_t>::max()}, NodeID::root,
         std::numeric_limits<std::int64_t>::max(), 0, std::numeric_limits<std::int64_t>::max() - size, true},
    };
    for (const auto& c : cases) {
        const auto made = ContentBarFigures::make(f.paint(ColorMode::contentType), c.node, true, c.capacity);
        EXPECT_EQ(made.total, c.total);
        EXPECT_EQ(made.unaccounted, c.unaccounted);
        EXPECT_EQ(made.available, c.available);
        EXPECT_EQ(made.hasCapacity, c.hasCapacity);
        EXPECT_GE(made.unaccounted, 0);
    }
}

TEST(ContentBarFigures, LegendStateFollowsTheMapsOfTheMode) {
    const Fixture f;
    EXPECT_EQ(ContentBarFigures::make(f.paint(ColorMode::contentType), NodeID::root, true, {}).legend, State::ready);
    EXPECT_EQ(ContentBarFigures::make(f.paint(ColorMode::contentType, false), NodeID::root, true, {}).legend, State::waiting);
    EXPECT_EQ(ContentBarFigures::make(f.paint(ColorMode::caches), NodeID::root, true, {}).legend, State::waiting);
    // The third argument decides between the two answers for a missing map: true means it may
    // still come, false that it won't.
    EXPECT_EQ(ContentBarFigures::make(f.paint(ColorMode::caches), NodeID::root, false, {}).legend, State::unavailable);
    // A tree without dates: the date modes cannot colour it.
    const auto undated = makeTree({folder(-1, "root"), file(0, "a.txt", 10)}, false);
    const MapPaint dates{undated, ColorMode::lastModified, nullptr, nullptr, false};
    // The third argument is true here, yet the state is unavailable, because waiting would not
    // bring the dates.
    EXPECT_EQ(ContentBarFigures::make(dates, NodeID::root, true, {}).legend, State::unavailable);
    const Calendar utc = Calendar::utc();
    MapPaint caches = f.paint(ColorMode::caches);
    caches.map = std::make_shared<ColorMap>(*f.tree, ColorMode::caches, f.content, nullptr, Date{}, utc, nullptr);
    EXPECT_EQ(ContentBarFigures::make(caches, NodeID::root, true, {}).legend, State::ready);
    // A map of another mode is not this mode's.
    MapPaint hidden = caches;
    hidden.mode = ColorMode::hiddenFromFinder;
    EXPECT_EQ(ContentBarFigures::make(hidden, NodeID::root, true, {}).legend, State::waiting);
}

TEST(ContentBarFigures, SegmentsTakeTheWidthLessOnePointWithOnePointGaps) {
    const Fixture f;
    // The volume of 2,000 divides into 1,000 for the tree, 500 unaccounted and 500 free.
    const auto made = ContentBarFigures::make(f.paint(ColorMode::contentType), NodeID::root, true, VolumeCapacity{2'000, 500});
    const auto segments = made.segments(400);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments.front().kind, Kind::part);
    EXPECT_EQ(segments[segments.size() - 2].kind, Kind::unaccounted);
    EXPECT_EQ(segments.back().kind, Kind::available);
    // Each segment counts with the one-point gap after it, the last one too. The sum is therefore
    // the full 400, and the last segment ends at 399.
    double covered = 0;
    for (const auto& segment : segments) covered += segment.width + 1;
    EXPECT_NEAR(covered, 400, 1e-9);
    // The free space is a quarter of the volume: 400 * 500 / 2,000 = 100 points, less one for the
    // gap, leaves 99.
    EXPECT_NEAR(segments.back().width, 400.0 * 500 / 2'000 - 1, 1e-9);
    EXPECT_NEAR(segments.back().x + segments.back().width, 399, 1e-9);

    // While the content is worked out: one neutral segment for the node, then the volume's space.
    const auto waiting = ContentBarFigures::make(f.paint(ColorMode::contentType, false), NodeID::root, true,
                                                 VolumeCapacity{2'000, 500});
    const auto neutral = waiting.segments(400);
    ASSERT_EQ(neutral.size(), 3u);
    EXPECT_EQ(neutral[0].kind, Kind::leading);
    EXPECT_EQ(neutral[0].color, MapPaint::neutral(0, false));
    EXPECT_EQ(neutral[0].bytes, f.tree->allocated(NodeID::root));

    // The on-disk mode draws one segment in the node's ratio colour, never a composition.
    const auto ratio = ContentBarFigures::make(f.paint(ColorMode::onDiskVsSize), NodeID{2}, true, {});
    // docs is not the root and no capacity is given, so no segments for the volume's space follow.
    ASSERT_EQ(ratio.segments(100).size(), 1u);
    EXPECT_EQ(ratio.segments(100)[0].kind, Kind::leading);

    // A total of 0 makes the scale equal the width: no division by zero, no negative widths.
    const auto empty = ContentBarFigures::make(f.paint(ColorMode::contentType), NodeID{99}, true, {});
    for (const auto& segment : empty.segments(100)) EXPECT_GE(segment.width, 0);
}

}  // namespace
