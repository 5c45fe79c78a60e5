/*
 * Checks how ChangeLookup turns a snapshot comparison into the bands and badges drawn over a
 * sunburst. The comparison supplies sizes by relative path, the tree links those paths to node
 * ids, and the layout says where each node's sector lies. The fixtures describe the same small
 * folder three times, so their paths, node numbers and bytes must be changed together. A focus
 * path limits the answer to that folder and what is inside it, and a repeated request must give an
 * equal result.
 */
#include "Ferrowind/HistoryViews/ChangeLookup.hpp"

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"

using namespace ferrowind;
using sablemere::NodeID;
using sablemere::SunburstLayout;
using sablemere::SunburstSector;
using Label = MapChanges::Label;

namespace {

// root ─ A ─ sub (100), f (50 bytes, a file)
//      └ B (100)
std::shared_ptr<const sablemere::ScanTree> tree() {
    using namespace sablemere::handmade;
    // The first argument is the parent's index, −1 for the root, and nodes are numbered in list
    // order: test 0, A 1, sub 2, f 3, B 4. The sectors and expectations below use these numbers.
    return makeTree({folder(-1, "test"), folder(0, "A"), folder(1, "sub", 100), file(1, "f", 50), folder(0, "B", 100)});
}

// Changes by place: A +50, sub +100 because the earlier snapshot lacks it, f 0, B −300. The root
// goes from rootBefore to 250, so passing 250 makes its own change zero.
std::shared_ptr<const sablemere::SnapshotComparison> comparison(std::int64_t rootBefore = 500) {
    using sablemere::analysisfixture::snapshot;
    return std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", rootBefore}, {"A", 100}, {"A/f", 50}, {"B", 400}}),
        snapshot({{"", 250}, {"A", 150}, {"A/sub", 100}, {"A/f", 50}, {"B", 100}}));
}

SunburstSector sector(std::int32_t node, std::int64_t ring, double start, double end, std::int64_t bytes) {
    SunburstSector s;
    s.content = NodeID{node};
    s.ring = ring;
    s.start = start;
    s.end = end;
    s.bytes = bytes;
    return s;
}

SunburstLayout layout() {
    SunburstLayout l;
    l.root = NodeID::root;
    l.rootBytes = 250;
    // Sector widths are shares of the root's 250 bytes: A has 150, so 0.6 of the circle, and B has
    // 100, so 0.4. The second ring splits A's span between sub (0.4) and f (0.2).
    l.rings = {{sector(1, 0, 0, 0.6, 150), sector(4, 0, 0.6, 1.0, 100)},
               {sector(2, 1, 0, 0.4, 100), sector(3, 1, 0.4, 0.6, 50)}};
    return l;
}

}  // namespace

TEST(ChangeLookup, BandsAndBadgesOfEverythingInsideTheFocus) {
    ChangeLookup lookup(comparison(), tree());
    const auto changes = lookup.mapChanges(layout(), "/test");
    ASSERT_TRUE(changes);
    using Piece = sablemere::ChangeProjection::Piece;
    // The file f is unchanged and gets no piece. Pieces come ring by ring, so A and B stand before
    // sub.
    ASSERT_EQ(changes->projection.pieces.size(), 3u);
    // A grew by a third of its size; B of 100 bytes lost 300, so 0.75 of it; sub grew by its whole size.
    EXPECT_EQ(changes->projection.pieces[0], (Piece{NodeID{1}, 0, 0.4, 0.6, 50, 0}));
    EXPECT_EQ(changes->projection.pieces[1].node, NodeID{4});
    // A band lies at the end of its sector. B's is 0.75 × 0.4 = 0.3 wide and so starts at 1.0 −
    // 0.3 = 0.7; A's is a third of 0.6 and starts at 0.4.
    EXPECT_DOUBLE_EQ(changes->projection.pieces[1].start, 0.7);
    EXPECT_EQ(changes->projection.pieces[1].change, -300);
    EXPECT_EQ(changes->projection.pieces[2], (Piece{NodeID{2}, 1, 0, 0.4, 100, 0}));
    EXPECT_EQ(changes->labels, (std::unordered_map<NodeID, Label>{
                                   {NodeID{1}, {50, false}}, {NodeID{4}, {-300, false}}, {NodeID{2}, {100, false}}}));
    // The same answer again, from what the lookup kept.
    EXPECT_EQ(lookup.mapChanges(layout(), "/test"), changes);
}

TEST(ChangeLookup, AFolderFocusCoversItselfAndWhatIsInside) {
    ChangeLookup lookup(comparison(), tree());
    // The layout still holds B's sector, so it is the focus path alone that leaves B out.
    const auto changes = lookup.mapChanges(layout(), "/test/A");
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->projection.pieces.size(), 2u);
    EXPECT_EQ(changes->projection.pieces[0].node, NodeID{1});
    EXPECT_EQ(changes->projection.pieces[1].node, NodeID{2});
    EXPECT_FALSE(changes->labels.contains(NodeID{4}));
}

TEST(ChangeLookup, NothingForAFileAMissingPlaceOrAnUnchangedRoot) {
    ChangeLookup lookup(comparison(), tree());
    // f is in the tree, the layout and the comparison, but a file cannot be a focus.
    EXPECT_EQ(lookup.mapChanges(layout(), "/test/A/f"), std::nullopt);
    EXPECT_EQ(lookup.mapChanges(layout(), "/test/missing"), std::nullopt);
    EXPECT_EQ(lookup.mapChanges(layout(), "/elsewhere"), std::nullopt);

    // The root's badge is the compared place's own change, and none when that is 0.
    EXPECT_EQ(lookup.label(NodeID::root), (Label{-250, false}));
    ChangeLookup still(comparison(250), tree());
    EXPECT_EQ(still.label(NodeID::root), std::nullopt);
    // A file never has a badge, even with a listed change.
    EXPECT_EQ(still.label(NodeID{3}), std::nullopt);
}

TEST(ChangeLookup, ALayoutOfALargerTreeNamesNoRowsOfThisOne) {
    ChangeLookup lookup(comparison(), tree());
    SunburstLayout foreign = layout();
    // Node 99 lies beyond the tree's five nodes. It has to be skipped without a lookup by that
    // index, while the three known pieces stay.
    foreign.rings[1].push_back(sector(99, 1, 0.6, 1.0, 100));
    const auto changes = lookup.mapChanges(foreign, "/test");
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->projection.pieces.size(), 3u);
}
