/*
 * Checks how byte changes per node turn into bands over the sectors of a sunburst. Each test
 * builds a fresh Fixture, edits its layout or its changes map, calls project() with a focus and
 * compares the pieces that come back. The edits must come before project(), because its two
 * callbacks read the fixture's maps. An empty optional means the focus has no place in the layout,
 * while a projection without pieces means there is nothing to draw.
 */
#include <gtest/gtest.h>

#include <map>

#include "SablemereCore/Maps/ChangeProjection.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"

using namespace sablemere;

namespace {

SunburstSector nodeSector(std::int32_t node, std::int64_t ring, double start, double end, std::int64_t bytes) {
    return SunburstSector{.content = NodeID{node}, .ring = ring, .start = start, .end = end, .bytes = bytes, .branch = 0};
}

// root 0 holds 1 and 2; 1 holds 3 and 4; 2 holds 5 (too small for a sector).
struct Fixture {
    // Maps child to parent. Root 0 has no entry, and that is what ends the walk in isInside().
    std::map<std::int32_t, std::int32_t> parents{{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}};
    // Angles are shares of the 200 root bytes: node 1 has 100, so it spans 0 to 0.5, and node 3
    // has 50, so it spans 0.25.
    SunburstLayout layout{
        .root = NodeID{0},
        .rootBytes = 200,
        .rings = {{nodeSector(1, 0, 0, 0.5, 100), nodeSector(2, 0, 0.5, 0.75, 50),
                   SunburstSector{.content = SunburstSector::SmallObjects{NodeID{0}, {2, 4}}, .ring = 0, .start = 0.75,
                                  .end = 0.8, .bytes = 10},
                   SunburstSector{.content = SunburstSector::Available{}, .ring = 0, .start = 0.8, .end = 1, .bytes = 40}},
                  {nodeSector(3, 1, 0, 0.25, 50), nodeSector(4, 1, 0.25, 0.5, 50)}},
    };
    std::map<std::int32_t, std::optional<std::int64_t>> changes;

    // The walk starts at the node's parent, so a node is not inside itself. For node 5 and focus 0
    // it goes 5, 2, 0.
    bool isInside(NodeID node, NodeID focus) const {
        for (auto p = parents.find(node.rawValue); p != parents.end(); p = parents.find(p->second)) {
            if (p->second == focus.rawValue) return true;
        }
        return false;
    }

    std::optional<ChangeProjection> project(std::int32_t focus) const {
        return ChangeProjection::make(
            layout, NodeID{focus}, [this](NodeID n, NodeID f) { return isInside(n, f); },
            [this](NodeID n) -> std::optional<std::int64_t> {
                // A missing entry and a stored nullopt both reach make() as no known change.
                const auto found = changes.find(n.rawValue);
                return found == changes.end() ? std::nullopt : found->second;
            });
    }
};

}  // namespace

TEST(ChangeProjection, BandCoversTheShareOfTheChange) {
    struct Case {
        std::int64_t change;
        double start;  // of the band over node 3's sector [0, 0.25), 50 bytes
    };
    // Growth covers change ÷ current bytes, loss covers loss ÷ (current + loss), and the band ends
    // where the sector ends. For -150 that is 150 ÷ 200 of 0.25 = 0.1875, so it starts at 0.0625.
    for (auto [change, start] : {Case{50, 0.0},       // appeared in the period: the whole sector
                                 Case{-50, 0.125},    // lost half its former size: 50 ÷ (50 + 50)
                                 Case{25, 0.125},     // half the current size is new
                                 Case{500, 0.0},      // capped at the whole sector
                                 Case{-150, 0.0625}}) {  // 150 of 200 gone
        Fixture f;
        f.changes[3] = change;
        const auto projection = f.project(1);
        ASSERT_TRUE(projection) << change;
        ASSERT_EQ(projection->pieces.size(), 1u) << change;
        EXPECT_EQ(projection->pieces[0],
                  (ChangeProjection::Piece{NodeID{3}, 1, start, 0.25, change, 0}))
            << change;
    }
}

TEST(ChangeProjection, NoChangeOrAnEmptySectorGivesNoPiece) {
    Fixture f;
    f.changes[1] = 0;
    f.changes[2] = std::nullopt;
    // This is node 3: it has a change but no bytes to measure it against. Node 4 has no entry at
    // all.
    f.layout.rings[1][0].bytes = 0;
    f.changes[3] = 10;
    const auto projection = f.project(0);
    ASSERT_TRUE(projection);
    EXPECT_TRUE(projection->pieces.empty());
}

TEST(ChangeProjection, CoversTheFocusAndWhatLiesInsideItInRingOrder) {
    Fixture f;
    f.changes = {{1, 10}, {2, -5}, {3, 20}, {4, 50}};
    const auto fromFolder = f.project(1);
    ASSERT_TRUE(fromFolder);
    std::vector<std::int32_t> nodes;
    for (const auto& piece : fromFolder->pieces) nodes.push_back(piece.node.rawValue);
    EXPECT_EQ(nodes, (std::vector<std::int32_t>{1, 3, 4}));  // 2 lies outside the focus

    const auto fromRoot = f.project(0);
    ASSERT_TRUE(fromRoot);
    nodes.clear();
    for (const auto& piece : fromRoot->pieces) nodes.push_back(piece.node.rawValue);
    EXPECT_EQ(nodes, (std::vector<std::int32_t>{1, 2, 3, 4}));
    // Node 2 shrank from 55 bytes to 50, so the band takes 5 ÷ 55 of its width of 0.25. The last
    // value, 0.5, is where its sector starts.
    EXPECT_EQ(fromRoot->pieces[1], (ChangeProjection::Piece{NodeID{2}, 0, 0.75 - 0.25 * 5.0 / 55.0, 0.75, -5, 0.5}));
}

TEST(ChangeProjection, AFocusWithoutASectorHasNoProjection) {
    Fixture f;
    f.changes[5] = 10;
    // Node 5 has a parent and a change, but a focus also needs a sector.
    EXPECT_FALSE(f.project(5));
    EXPECT_FALSE(f.project(99));
}

TEST(ChangeProjection, AnEmptyLayoutProjectsNothingAtItsRoot) {
    Fixture f;
    f.layout.rings.clear();
    const auto projection = f.project(0);
    // The root needs no sector to be a focus, whereas node 1 lost its sector with the rings.
    ASSERT_TRUE(projection);
    EXPECT_TRUE(projection->pieces.empty());
    EXPECT_FALSE(f.project(1));
}
