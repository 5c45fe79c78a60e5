/*
 * Checks how a tree of sizes is laid out as rings of sectors, each a stretch of the turn from 0 to
 * 1, and how a ring and a fraction lead back to a sector. Every layout comes from
 * SunburstLayout::make, which takes the tree, the folder to show, the number of rings, a budget of
 * sectors, an optional volume capacity and a minimum span for each ring. The ring count divided by
 * the budget gives the smallest span drawn, and smaller children are grouped or left as a gap.
 * With a capacity, the turn also covers space the scan did not find and space still available,
 * placed after the root's children in ring 0.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/SunburstGeometry.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"
#include "SablemereCore/Platform/VolumeStatistics.hpp"

using namespace sablemere;
using namespace sablemere::handmade;

namespace {

// Leaves the threshold to the ring count and the budget alone, so the expected spans can be worked
// out by hand.
const auto noMinimum = [](std::int64_t) { return 0.0; };

SunburstSector nodeSector(std::int32_t node, std::int64_t ring, double start, double end, std::int64_t bytes,
                          std::int64_t branch) {
    return SunburstSector{.content = NodeID{node}, .ring = ring, .start = start, .end = end, .bytes = bytes,
                          .branch = branch};
}

// The range counts positions among the parent's children, not node numbers, and excludes its upper
// end. A group has no single top-level child to belong to here, so its branch is -1.
SunburstSector smallObjects(std::int32_t parent, std::int64_t lower, std::int64_t upper, std::int64_t ring,
                            double start, double end, std::int64_t bytes) {
    return SunburstSector{.content = SunburstSector::SmallObjects{NodeID{parent}, {lower, upper}}, .ring = ring,
                          .start = start, .end = end, .bytes = bytes, .branch = -1};
}

}  // namespace

namespace sablemere {
// GoogleTest finds this by argument-dependent lookup when an expectation fails, so it has to stand
// in the namespace of SunburstSector and not in the unnamed one above.
void PrintTo(const SunburstSector& s, std::ostream* os) {
    *os << "{content " << s.content.index();
    if (const auto node = s.node()) *os << " node " << node->rawValue;
    if (const auto* small = std::get_if<SunburstSector::SmallObjects>(&s.content)) {
        *os << " parent " << small->parent.rawValue << " [" << small->range.lowerBound << ", " << small->range.upperBound << ")";
    }
    *os << " ring " << s.ring << " " << s.start << "..." << s.end << " bytes " << s.bytes << " branch " << s.branch << "}";
}
}  // namespace sablemere

// With one ring and a budget of 4 the threshold is a quarter turn.
TEST(SunburstLayout, DrawsChildrenDownToTheThresholdAndGroupsTheRest) {
    // The sizes add up to 100, so each byte is 0.01 of the turn. c and d are 0.15 and 0.1, both
    // too small alone, but together they reach 0.25 and become one sector. They are nodes 3 and 4
    // but children 2 and 3, hence the range [2, 4).
    const auto tree = makeTree({folder(-1, "root"), file(0, "a", 50), file(0, "b", 25), file(0, "c", 15),
                                file(0, "d", 10)});
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 1, 4, std::nullopt, noMinimum);
    EXPECT_EQ(layout.rootBytes, 100);
    ASSERT_EQ(layout.rings.size(), 1u);
    EXPECT_EQ(layout.rings[0], (std::vector<SunburstSector>{nodeSector(1, 0, 0, 0.5, 50, 0),
                                                            nodeSector(2, 0, 0.5, 0.75, 25, 1),  // exactly the threshold
                                                            smallObjects(0, 2, 4, 0, 0.75, 1, 25)}));
}

// The threshold is 0.25 again. In the first tree c is 0.2 and leaves [0.8, 1) empty, so the lookup
// at 0.9 finds nothing. In the second b and c are 0.12 and 0.08, and even their sum of 0.2 is too
// small to draw.
TEST(SunburstLayout, OneSmallChildLeavesAGapAndASmallRestIsNotDrawn) {
    const auto single = makeTree({folder(-1, "root"), file(0, "a", 50), file(0, "b", 30), file(0, "c", 20)});
    const auto layout = SunburstLayout::make(*single, NodeID::root, 1, 4, std::nullopt, noMinimum);
    ASSERT_EQ(layout.rings.size(), 1u);
    EXPECT_EQ(layout.rings[0], (std::vector<SunburstSector>{nodeSector(1, 0, 0, 0.5, 50, 0),
                                                            nodeSector(2, 0, 0.5, 0.8, 30, 1)}));
    EXPECT_FALSE(layout.sector(0, 0.9));

    const auto twoSmall = makeTree({folder(-1, "root"), file(0, "a", 80), file(0, "b", 12), file(0, "c", 8)});
    const auto small = SunburstLayout::make(*twoSmall, NodeID::root, 1, 4, std::nullopt, noMinimum);
    ASSERT_EQ(small.rings.size(), 1u);
    EXPECT_EQ(small.rings[0], (std::vector<SunburstSector>{nodeSector(1, 0, 0, 0.8, 80, 0)}));
}

// Each file is 0.1 of the turn, below 0.25, so no child gets a sector and the group starts at
// position 0 and fills the whole turn.
TEST(SunburstLayout, AFolderWhoseChildrenAreAllBelowTheThresholdIsOneSmallObjectsSector) {
    std::vector<Row> rows{folder(-1, "root")};
    for (int i = 0; i < 10; ++i) rows.push_back(file(0, "f" + std::to_string(i), 10));
    const auto tree = makeTree(rows);
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 1, 4, std::nullopt, noMinimum);
    ASSERT_EQ(layout.rings.size(), 1u);
    EXPECT_EQ(layout.rings[0], (std::vector<SunburstSector>{smallObjects(0, 0, 10, 0, 0, 1, 100)}));
}

// Spans are shares of the whole turn and not of the parent: x is 40 of 100 bytes and gets 0.4,
// although it is two thirds of docs. x also takes branch 0 from docs, the top-level child it lies
// under.
TEST(SunburstLayout, OpensDirectoriesButNotPackagesAndCarriesTheBranch) {
    auto package = folder(0, "App.app");
    package.kind = NodeKind::package;
    const auto tree = makeTree({folder(-1, "root"), folder(0, "docs"), package, file(1, "x", 40), file(1, "y", 20),
                                file(2, "Contents", 40)});
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 2, 8, std::nullopt, noMinimum);  // threshold 0.25
    ASSERT_EQ(layout.rings.size(), 2u);
    EXPECT_EQ(layout.rings[0], (std::vector<SunburstSector>{nodeSector(1, 0, 0, 0.6, 60, 0),
                                                            nodeSector(2, 0, 0.6, 1, 40, 1)}));
    // y alone is too small; the package's contents are never opened.
    EXPECT_EQ(layout.rings[1], (std::vector<SunburstSector>{nodeSector(3, 1, 0, 0.4, 40, 0)}));
}

// The budget alone would give 2 / 1000 = 0.002, and y with 16 of 64 bytes, or 0.25, would be
// drawn. The larger of the two limits counts, so ring 1 needs 0.5 and only x with 0.75 stays.
TEST(SunburstLayout, TheRingsMinimumSpanRaisesItsThreshold) {
    const auto tree = makeTree({folder(-1, "root"), folder(0, "a"), file(1, "x", 48), file(1, "y", 16)});
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 2, 1000, std::nullopt,
                                             [](std::int64_t ring) { return ring == 1 ? 0.5 : 0.0; });
    ASSERT_EQ(layout.rings.size(), 2u);
    EXPECT_EQ(layout.rings[1], (std::vector<SunburstSector>{nodeSector(2, 1, 0, 0.75, 48, 0)}));
}

// No rings asked for, no bytes to share out and a root without children each give an empty list of
// rings, not a list of empty rings. With zero bytes there is also nothing to divide a child's size
// by.
TEST(SunburstLayout, EmptyCases) {
    const auto tree = makeTree({folder(-1, "root"), file(0, "a", 10), file(0, "b", 5)});
    EXPECT_TRUE(SunburstLayout::make(*tree, NodeID::root, 0, 1500, std::nullopt, noMinimum).rings.empty());

    const auto zero = makeTree({folder(-1, "root"), file(0, "a", 0), file(0, "b", 0)});
    const auto zeroLayout = SunburstLayout::make(*zero, NodeID::root, 4, 1500, std::nullopt, noMinimum);
    EXPECT_EQ(zeroLayout.rootBytes, 0);
    EXPECT_TRUE(zeroLayout.rings.empty());

    const auto leafRoot = makeTree({file(-1, "lone", 500)});
    EXPECT_TRUE(SunburstLayout::make(*leafRoot, NodeID::root, 4, 1500, std::nullopt, noMinimum).rings.empty());
    // A folder that is not the tree's root lays out the same way.
    EXPECT_TRUE(SunburstLayout::make(*tree, NodeID{1}, 4, 1500, std::nullopt, noMinimum).rings.empty());
}

TEST(SunburstLayout, ASumHeldAtTheLargestValue) {
    std::vector<Row> rows{folder(-1, "root")};
    // Each file is about 0.24 of the largest value, just under the threshold of 0.25. Five of them
    // come to 1.2 times that value, so the tree holds the sum at INT64_MAX.
    constexpr std::int64_t quarterLess = INT64_MAX / 100 * 24;
    for (int i = 0; i < 5; ++i) rows.push_back(file(0, "f" + std::to_string(i), quarterLess));
    const auto tree = makeTree(rows);
    ASSERT_EQ(tree->allocated(NodeID::root), INT64_MAX);
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 1, 4, std::nullopt, noMinimum);
    ASSERT_EQ(layout.rings.size(), 1u);
    // The group is held at the same limits: plain addition would overflow its bytes, and five
    // spans of 0.24 would end at 1.2 instead of 1.
    EXPECT_EQ(layout.rings[0], (std::vector<SunburstSector>{smallObjects(0, 0, 5, 0, 0, 1, INT64_MAX)}));
}

TEST(SunburstLayout, VolumeSectorsFollowTheRoot) {
    const auto tree = makeTree({folder(-1, "root"), file(0, "a", 96), file(0, "b", 32)});
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 2, 40, VolumeCapacity{512, 128}, noMinimum);
    ASSERT_EQ(layout.rings.size(), 1u);
    EXPECT_EQ(layout.rings[0],
              (std::vector<SunburstSector>{
                  nodeSector(1, 0, 0, 0.1875, 96, 0), nodeSector(2, 0, 0.1875, 0.25, 32, 1),
                  SunburstSector{.content = SunburstSector::Unaccounted{}, .ring = 0, .start = 0.25, .end = 0.75, .bytes = 256},
                  SunburstSector{.content = SunburstSector::Available{}, .ring = 0, .start = 0.75, .end = 1, .bytes = 128}}));
}

// A disk root read from statvfs counts with a superuser's reserve: the scan found all the used blocks, so
// nothing is "not accounted for", and the reserve takes no part of the turn.
TEST(SunburstLayout, TheSuperusersReserveIsNeverUnaccounted) {
    // 100 blocks of 4 KiB: 40 used, 60 free of which 10 are reserved for the superuser.
    const auto figures = VolumeStatistics::fromBlocks(100, 60, 50, 4096);
    // The total must leave out the 10 reserved blocks. Counted over all 100, the difference 100 -
    // 50 available - 40 scanned would show up as 10 unaccounted blocks.
    const auto capacity = VolumeCapacity::fromCounts(figures.totalBytes, std::nullopt, figures.availableBytes);
    ASSERT_TRUE(capacity);
    const auto tree = makeTree({folder(-1, "root"), file(0, "a", 30 * 4096), file(0, "b", 10 * 4096)});
    const auto whole = SunburstLayout::make(*tree, NodeID::root, 2, 40, capacity, noMinimum);
    ASSERT_EQ(whole.rings.size(), 1u);
    const auto& ring = whole.rings[0];
    ASSERT_EQ(ring.size(), 3u) << "two files and the available space, no unaccounted sector";
    EXPECT_EQ(ring[0].node(), NodeID{1});
    EXPECT_EQ(ring[1].node(), NodeID{2});
    EXPECT_TRUE(std::holds_alternative<SunburstSector::Available>(ring[2].content));
    EXPECT_EQ(ring[2].bytes, 50 * 4096);
    // The turn is the used and the available space: 40 of 90 blocks are the scan.
    EXPECT_NEAR(ring[2].start, 40.0 / 90.0, 1e-12);
    EXPECT_EQ(ring[2].end, 1.0);

    // A scan that found a quarter of the used blocks leaves the other three quarters, and only they, unaccounted.
    const auto part = makeTree({folder(-1, "root"), file(0, "a", 10 * 4096)});
    const auto partial = SunburstLayout::make(*part, NodeID::root, 2, 40, capacity, noMinimum);
    ASSERT_EQ(partial.rings.size(), 1u);
    ASSERT_EQ(partial.rings[0].size(), 3u);
    EXPECT_TRUE(std::holds_alternative<SunburstSector::Unaccounted>(partial.rings[0][1].content));
    // 90 blocks in the turn less 50 available and 10 scanned leave 30.
    EXPECT_EQ(partial.rings[0][1].bytes, 30 * 4096);
}

// 50 - 25 - 100 is negative, so the unaccounted part is held at nothing. The turn becomes the scan
// plus the available space, 125 bytes, which gives a 0.8 and the available space 0.2.
TEST(SunburstLayout, ACapacitySmallerThanTheScanHasNoUnaccountedSpace) {
    const auto tree = makeTree({folder(-1, "root"), file(0, "a", 100)});
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 1, 8, VolumeCapacity{50, 25}, noMinimum);
    ASSERT_EQ(layout.rings.size(), 1u);
    EXPECT_EQ(layout.rings[0],
              (std::vector<SunburstSector>{
                  nodeSector(1, 0, 0, 0.8, 100, 0),
                  SunburstSector{.content = SunburstSector::Available{}, .ring = 0, .start = 0.8, .end = 1, .bytes = 25}}));
    // The available sector (0.2) stays below a threshold of a quarter.
    EXPECT_EQ(SunburstLayout::make(*tree, NodeID::root, 1, 4, VolumeCapacity{50, 25}, noMinimum).sectorCount(), 1);
}

// The turn comes from the capacity when the scan has no bytes: 1000 - 400 = 600 unaccounted, or
// 0.6 of it. A capacity of zero leaves no turn to divide, so the last case has no rings.
TEST(SunburstLayout, ARootWithoutBytesShowsOnlyTheVolume) {
    const auto tree = makeTree({folder(-1, "root"), file(0, "a", 0)});
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 4, 1500, VolumeCapacity{1000, 400}, noMinimum);
    ASSERT_EQ(layout.rings.size(), 1u);
    EXPECT_EQ(layout.rings[0],
              (std::vector<SunburstSector>{
                  SunburstSector{.content = SunburstSector::Unaccounted{}, .ring = 0, .start = 0, .end = 0.6, .bytes = 600},
                  SunburstSector{.content = SunburstSector::Available{}, .ring = 0, .start = 0.6, .end = 1, .bytes = 400}}));

    // With a threshold of a whole turn neither reaches it.
    EXPECT_TRUE(SunburstLayout::make(*tree, NodeID::root, 1, 1, VolumeCapacity{1000, 400}, noMinimum).rings.empty());
    EXPECT_TRUE(SunburstLayout::make(*tree, NodeID::root, 4, 1500, VolumeCapacity{0, 0}, noMinimum).rings.empty());
}

// a and x span [0, 0.25), the unaccounted space runs to 0.5 and the available space to 1. Volume
// sectors are stored in ring 0 only, so a lookup further out that finds nothing tries ring 0 and
// accepts a volume sector there, but never a node. A negative ring and a fraction of 1.0 find
// nothing.
TEST(SunburstLayout, SectorLookupFallsBackToTheVolumeSectorsBeyondTheRings) {
    const auto tree = makeTree({folder(-1, "root"), folder(0, "a"), file(1, "x", 100)});
    const auto layout = SunburstLayout::make(*tree, NodeID::root, 4, 400, VolumeCapacity{400, 200}, noMinimum);
    ASSERT_EQ(layout.rings.size(), 2u);  // a, then x
    EXPECT_EQ(layout.sector(0, 0.1)->node(), NodeID{1});
    EXPECT_EQ(layout.sector(1, 0.1)->node(), NodeID{2});
    EXPECT_FALSE(layout.sector(2, 0.1));  // ring 0 holds a node sector there
    EXPECT_TRUE(std::holds_alternative<SunburstSector::Available>(layout.sector(3, 0.9)->content));
    EXPECT_TRUE(std::holds_alternative<SunburstSector::Unaccounted>(layout.sector(1, 0.3)->content));
    EXPECT_FALSE(layout.sector(-1, 0.1));
    EXPECT_FALSE(layout.sector(0, 1.0));
}

TEST(SunburstLayout, TheHitTestFindsTheSectorUnderAPoint) {
    const auto tree = makeTree({folder(-1, "root"), folder(0, "a"), file(0, "b", 30), file(0, "c", 5), file(1, "x", 70)});
    const SunburstGeometry geometry(4, 900, 900, 34, 10);
    const auto layout = SunburstLayout::make(*tree, NodeID::root, geometry.ringCount, 1500, std::nullopt,
                                             [&](std::int64_t ring) { return geometry.minimumSpan(ring, 1.5); });
    // Runs the two steps from a point to a sector: the geometry gives ring and fraction, then the
    // layout looks them up. The centre and the outside have no sector and give no value.
    const auto sectorAt = [&](double x, double y) -> std::optional<SunburstSector> {
        const auto hit = geometry.hit(x, y);
        if (const auto* ring = std::get_if<SunburstGeometry::Ring>(&hit)) return layout.sector(ring->ring, ring->fraction);
        return std::nullopt;
    };
    EXPECT_EQ(geometry.hit(450, 450), SunburstGeometry::Hit(SunburstGeometry::Center{}));
    // Ten units past the inner edge is well inside a ring 83.6 thick.
    const double ring0 = geometry.innerRadius(0) + 10;
    const double ring1 = geometry.innerRadius(1) + 10;
    EXPECT_EQ(sectorAt(450 + ring0, 450)->node(), NodeID{1});      // a: [0, 0.7)
    EXPECT_EQ(sectorAt(450 + ring1, 450)->node(), NodeID{4});      // x below a
    EXPECT_EQ(sectorAt(450 - ring0, 450 - 1)->node(), NodeID{2});  // b: [0.7, 0.95)
    // 20 left and 115.6 up from the centre is a fraction of about 0.973, near the end of the turn,
    // and the distance of about 117 is still in ring 0.
    EXPECT_EQ(sectorAt(450 - 20, 450 - ring0)->node(), NodeID{3});  // c: [0.95, 1)
    EXPECT_FALSE(sectorAt(450 - ring1, 450));  // b is a file: a gap in ring 1
    EXPECT_EQ(geometry.hit(0, 0), SunburstGeometry::Hit(SunburstGeometry::Outside{}));
}

TEST(SunburstLayout, KeepsToItsBudgetAndSpansOnAnyTree) {
    // The fixed seed gives the same tree on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::vector<Row> rows{folder(-1, "root")};
    for (int i = 1; i < 30000; ++i) {
        // The parent is always an earlier row, and always a folder: rows below 3000 are folders,
        // and the modulus never exceeds 3000.
        const auto parent = static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(std::min(i, 3000)));
        const bool isFolder = i < 3000;
        rows.push_back(isFolder ? folder(parent, "d" + std::to_string(i))
                                : file(parent, "f" + std::to_string(i), static_cast<std::int64_t>(random() % 1000000)));
    }
    const auto tree = makeTree(rows);
    for (const std::int64_t budget : {1500, 100, 4}) {
        const std::int64_t rootBytes = tree->allocated(NodeID::root);
        const auto layout = SunburstLayout::make(*tree, NodeID::root, 4, budget,
                                                 VolumeCapacity{rootBytes * 2, rootBytes / 2}, noMinimum);
        // Mirrors the layout's threshold for four rings. Sectors of at least this span fit at most
        // budget / 4 times in a ring, which keeps four rings within the budget.
        const double base = 4.0 / static_cast<double>(std::max<std::int64_t>(4, budget));
        std::int64_t drawn = 0;
        for (const auto& ring : layout.rings) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                // Volume sectors are not counted against the budget here.
                if (ring[i].isVolumeSector()) continue;
                ++drawn;
                EXPECT_GE(ring[i].span(), base * (1 - 1e-12));
                if (i > 0) {
                    // A sector may start after the previous one ends, since gaps are allowed, but
                    // they must not overlap beyond rounding.
                    EXPECT_GE(ring[i].start, ring[i - 1].end - 1e-12);
                }
            }
        }
        // The scan is half the turn, the volume the other half. With a budget of 4 the threshold
        // is a whole turn, which no node can reach, so only the larger budgets must draw
        // something.
        if (budget >= 100) {
            EXPECT_GT(drawn, 0) << budget;
        }
        EXPECT_LE(drawn, std::max<std::int64_t>(4, budget)) << budget;
    }
}
