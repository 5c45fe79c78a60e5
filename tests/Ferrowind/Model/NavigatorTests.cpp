/*
 * Checks how the navigator moves between folders and what happens to its place when the tree
 * changes. Opening, going back, forward or up change the current root together with the two
 * stacks, the selection and the rows, and report each folder entered to a callback, which the
 * fixture records in `opened`. Node ids are row numbers of one particular tree, so after a rescan
 * carryOver has to translate them by path, whereas reloadTree either keeps them as they are or
 * resets everything.
 */
#include "Ferrowind/Model/Navigator.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

// /test
//   A            1
//     B          2
//       C        3
//         f      4 (file)
//       g        5 (file)
//     D          6
//     h          7 (file)
Tree abcTree() {
    // The first argument of each entry is the row number of its parent, and the position in the
    // list is the node's id.
    return makeTree({folder(-1, "test"), folder(0, "A"), folder(1, "B"), folder(2, "C"), file(3, "f", 400),
                     file(2, "g", 300), folder(1, "D", 5), file(1, "h", 200)});
}

// The same place after C was deleted and a large folder X appeared, so every row is renumbered.
//   X 1, A 2, B 3, g 4, h 5, D 6
Tree rescannedTree() {
    return makeTree({folder(-1, "test"), folder(0, "X", 100000), folder(0, "A"), folder(2, "B"), file(3, "g", 300),
                     file(2, "h", 200), folder(2, "D", 5)});
}

// Valid for abcTree only. In rescannedTree the same numbers name other nodes: 2 is A there, 3 is B
// and 5 is h, so a stale id would go unnoticed unless paths or names are checked.
constexpr NodeID A{1}, B{2}, C{3}, g{5}, D{6}, h{7};

class NavigatorTest : public testing::ModelTest {
protected:
    NavigatorTest() {
        navigator.setTreeProvider([this] { return shown; });
        navigator.setFolderOpened([this](NodeID folder) { opened.push_back(folder); });
    }

    // The provider reads this at every call; assigning it changes the tree without telling the
    // navigator, which learns of it through carryOver, reloadTree or its next request.
    Tree shown = abcTree();
    Navigator navigator;
    std::vector<NodeID> opened;
};

std::vector<NodeID> ids(std::initializer_list<int> raw) {
    std::vector<NodeID> out;
    for (int r : raw) out.push_back(NodeID{r});
    return out;
}

TEST_F(NavigatorTest, BackForwardAndUpFollowTheFoldersAndSelectTheWayDown) {
    navigator.open(A);
    navigator.open(C);
    EXPECT_EQ(navigator.currentRoot(), C);
    EXPECT_EQ(navigator.backStack(), ids({0, 1}));
    EXPECT_TRUE(navigator.forwardStack().empty());

    navigator.goBack();
    EXPECT_EQ(navigator.currentRoot(), A);
    EXPECT_EQ(navigator.forwardStack(), std::vector<NodeID>{C});
    EXPECT_EQ(navigator.selection(), B) << "the child of A on the way to the folder that was left";

    navigator.goForward();
    EXPECT_EQ(navigator.currentRoot(), C);
    EXPECT_EQ(navigator.selection(), std::nullopt);
    EXPECT_EQ(navigator.backStack(), ids({0, 1}));

    // Going up counts as a new step, not as a way back: C is pushed onto the back stack and the
    // forward stack is cleared.
    navigator.goUp();
    EXPECT_EQ(navigator.currentRoot(), B);
    EXPECT_EQ(navigator.backStack().back(), C);
    EXPECT_TRUE(navigator.forwardStack().empty());
    EXPECT_EQ(navigator.selection(), C);
    // A, C, back to A, forward to C, up to B: the callback fires for every kind of move, not just
    // for open.
    EXPECT_EQ(opened, ids({1, 3, 1, 3, 2}));

    navigator.setCurrentRoot(NodeID::root);
    // Taken after the jump to the root, so that only the effect of goUp is compared.
    const auto back = navigator.backStack();
    navigator.goUp();
    EXPECT_EQ(navigator.currentRoot(), NodeID::root);
    EXPECT_EQ(navigator.backStack(), back) << "going up at the root changes nothing";
}

TEST_F(NavigatorTest, OpeningAFileChangesNothingAndReopeningTheFolderRestartsIt) {
    navigator.open(A);
    navigator.setSelection(h);
    const auto clock = navigator.profiling();
    QSignalSpy rows(&navigator, &Navigator::rowsChanged);

    navigator.open(h);
    EXPECT_EQ(navigator.currentRoot(), A);
    EXPECT_EQ(navigator.selection(), h);
    EXPECT_EQ(rows.count(), 0);

    // Opening the folder already shown pushes nothing, but it clears the selection, rebuilds the
    // rows once, starts a new profiling clock and reports the folder again.
    navigator.open(A);
    EXPECT_EQ(navigator.backStack(), ids({0}));
    EXPECT_EQ(navigator.selection(), std::nullopt);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_NE(navigator.profiling(), clock);
    EXPECT_EQ(opened, ids({1, 1}));
}

TEST_F(NavigatorTest, GoingBackToAnIdThatIsNoFolderEmptiesBothStacks) {
    navigator.open(A);
    navigator.open(C);
    navigator.goBack();
    navigator.setSelection(D);
    // The tree on screen is replaced by a smaller one in which the stacked ids are no folders.
    shown = makeTree({folder(-1, "test"), folder(0, "A"), file(1, "x", 1), file(1, "y", 1), file(1, "z", 1)});
    // A is the current folder, so this leaves the stacks alone: 0 behind and 3 ahead. Had it
    // cleared the forward stack, goForward would have nothing to do and the 0 would remain.
    navigator.open(A);
    navigator.goForward();  // onto id 3, a file now
    EXPECT_TRUE(navigator.backStack().empty());
    EXPECT_TRUE(navigator.forwardStack().empty());
    EXPECT_EQ(navigator.currentRoot(), A);
}

TEST_F(NavigatorTest, StackPushesAlwaysNotifyAndEqualWritesDoNot) {
    QSignalSpy back(&navigator, &Navigator::backStackChanged);
    QSignalSpy root(&navigator, &Navigator::currentRootChanged);
    QSignalSpy selection(&navigator, &Navigator::selectionChanged);
    navigator.open(A);
    navigator.open(B);
    EXPECT_EQ(back.count(), 2);
    EXPECT_EQ(root.count(), 2);
    navigator.setCurrentRoot(B);
    EXPECT_EQ(root.count(), 2);
    navigator.setSelection(g);
    navigator.setSelection(g);
    // The spy has watched since before the two opens, so a count of 1 also shows that clearing a
    // selection that is already empty sends no signal.
    EXPECT_EQ(selection.count(), 1);
}

TEST_F(NavigatorTest, SelectedItemsSurviveOnlyWhileTheyHoldTheSelection) {
    navigator.open(B);
    navigator.setSelectedItems({C, g});
    navigator.setSelection(C);
    EXPECT_EQ(navigator.selectedItems(), (std::set<NodeID>{C, g}));
    navigator.setSelection(g);
    EXPECT_EQ(navigator.selectedItems(), (std::set<NodeID>{C, g}));
    // D is not among the selected items, so the set is dropped; moving between C and g above
    // stayed inside it.
    navigator.setSelection(D);
    EXPECT_TRUE(navigator.selectedItems().empty());
}

TEST_F(NavigatorTest, ARescanCarriesThePlaceOverByPath) {
    navigator.open(A);
    navigator.open(B);
    navigator.open(C);
    navigator.goBack();  // at B, C in the forward stack
    navigator.open(C);   // back: root, A, B
    navigator.goUp();    // at B, C selected; back: root, A, B, C
    navigator.setSelectedItems({g, C});
    navigator.setSelection(g);
    // The detour through goBack leaves no trace: going back took 2 off the stack and opening C
    // again put it back, then goUp added 3.
    ASSERT_EQ(navigator.backStack(), ids({0, 1, 2, 3}));

    // Inside C when it is deleted.
    navigator.open(C);
    // The old ids can be turned into paths only with the old tree, so it must be kept alive here,
    // and `shown` must already hold the new one when carryOver runs.
    const Tree previous = shown;
    shown = rescannedTree();
    navigator.carryOver(previous);

    const NodeID newA{2}, newB{3};
    EXPECT_EQ(navigator.currentRoot(), newB) << "C is gone: its nearest surviving ancestor";
    // Old stack 0, 1, 2, 3, 2 becomes 0, 2, 3, 3, 3: each entry is mapped on its own, C falls back
    // to B, and the repeated entries are not merged.
    EXPECT_EQ(navigator.backStack(), (std::vector<NodeID>{NodeID::root, newA, newB, newB, newB}));
    EXPECT_EQ(navigator.selection(), std::nullopt);
    EXPECT_TRUE(navigator.selectedItems().empty());
    EXPECT_EQ(opened.size(), 7u) << "a carry-over opens no folder";
}

TEST_F(NavigatorTest, ARescanKeepsTheSelectedItemsOfTheSamePaths) {
    navigator.open(B);
    navigator.setSelectedItems({g, C});
    navigator.setSelection(g);
    const Tree previous = shown;
    shown = rescannedTree();
    navigator.carryOver(previous);
    const NodeID newB{3}, newG{4};
    EXPECT_EQ(navigator.currentRoot(), newB);
    // The selection follows its path from id 5 to id 4. Keeping 5 would have selected h.
    EXPECT_EQ(navigator.selection(), newG);
    // C has no counterpart and is dropped; no id of the old tree is kept.
    EXPECT_EQ(navigator.selectedItems(), std::set<NodeID>{newG});
    for (NodeID item : navigator.selectedItems()) EXPECT_EQ(shown->name(item), "g");
    for (const ChildRow& row : navigator.rows()) EXPECT_EQ(shown->parent(row.id), newB);
}

TEST_F(NavigatorTest, ACarryOverWithoutAnyFolderOrTreeReturnsToTheRoot) {
    navigator.open(A);
    navigator.open(B);
    navigator.setSelection(g);
    const Tree previous = shown;
    shown = nullptr;
    navigator.carryOver(previous);
    EXPECT_EQ(navigator.currentRoot(), NodeID::root);
    EXPECT_TRUE(navigator.backStack().empty());
    EXPECT_EQ(navigator.selection(), std::nullopt);
    EXPECT_TRUE(navigator.rows().empty());

    // Nothing was on screen before: back to the root of the new tree.
    shown = previous;
    navigator.open(A);
    // A exists in the shown tree, yet the place is not kept: without a previous tree there is no
    // path to look up.
    navigator.carryOver(nullptr);
    EXPECT_EQ(navigator.currentRoot(), NodeID::root);
    EXPECT_TRUE(navigator.backStack().empty());
    EXPECT_EQ(navigator.rows().size(), 1u);
}

TEST_F(NavigatorTest, TheFirstPreviewResetsAndLaterPreviewsKeepTheIds) {
    navigator.open(A);
    navigator.open(B);
    navigator.setSelection(g);
    const auto clock = navigator.profiling();
    // With false the ids are taken to mean the same nodes as before, so place, selection and
    // profiling clock all stay.
    navigator.reloadTree(false);
    EXPECT_EQ(navigator.currentRoot(), B);
    EXPECT_EQ(navigator.selection(), g);
    EXPECT_EQ(navigator.profiling(), clock);

    // With true the navigator starts from scratch at the root, whose only child is A, hence the
    // single row below.
    navigator.reloadTree(true);
    EXPECT_EQ(navigator.currentRoot(), NodeID::root);
    EXPECT_TRUE(navigator.backStack().empty());
    EXPECT_EQ(navigator.selection(), std::nullopt);
    EXPECT_NE(navigator.profiling(), clock);
    EXPECT_EQ(navigator.rows().size(), 1u);
}

TEST_F(NavigatorTest, WithoutATreeNothingMovesAndIdsFromViewsOutsideTheTreeAreIgnored) {
    navigator.open(A);
    shown = nullptr;
    navigator.open(B);
    navigator.goUp();
    navigator.goBack();
    EXPECT_EQ(navigator.currentRoot(), A);
    // The failed goBack must not use up its entry, or the way back would be lost while no tree is
    // there.
    EXPECT_EQ(navigator.backStack(), ids({0}));
    navigator.refreshRows();
    EXPECT_TRUE(navigator.rows().empty());

    shown = abcTree();
    navigator.open(NodeID{99});
    navigator.open(NodeID{-1});
    // abcTree has the ids 0 to 7, so 8 is the first one past the end; 99 and -1 cover far outside
    // and negative.
    navigator.setCurrentRoot(NodeID{8});
    EXPECT_EQ(navigator.currentRoot(), A);
    EXPECT_EQ(navigator.layout(sablemere::SunburstGeometry(4, 400, 400, 34, 10), NodeID{8}, std::nullopt), nullptr);
}

}  // namespace
}  // namespace ferrowind
