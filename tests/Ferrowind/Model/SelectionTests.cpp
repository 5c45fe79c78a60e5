// The model's operations on items of the tree on screen: reveal, showNode, the map's clicks, going up,
// opening a child by name and the nodes of a multiple selection.

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using sablemere::SunburstSector;
using testing::AppModelTest;

// 0 test/ · 1 A/ · 2 A/B/ · 3 A/f · 4 pkg (package) · 5 g · 6 A/B/x · 7 A/h
constexpr NodeID A{1}, B{2}, f{3}, pkg{4}, g{5}, h{7};

// Shows a finished result directly, without a scan, so the tests start with the navigator at the
// root of a small known tree.
class SelectionTest : public AppModelTest {
protected:
    SelectionTest() {
        // The position of a row is its NodeID, so the constants above hold only while this order
        // does; new rows belong at the end. Sizes add up through the folders: A holds 300 + 500 +
        // 300 = 1100, and the root 1100 + 50 + 100 = 1250.
        tree = makeTree({folder(-1, "test"), folder(0, "A"), folder(1, "B"), file(1, "f", 300),
                         Row{.parent = 0, .kind = sablemere::NodeKind::package, .bytes = 50, .name = "pkg"},
                         file(0, "g", 100), file(2, "x", 500), file(1, "h", 300)});
        ResultState state;
        state.tree = tree;
        model().showResult(state, nullptr, nullptr);
    }

    Navigator& navigator() { return model().navigator(); }

    /// Changes of A, A/B and A/f between two snapshots of the tree's root.
    void showChanges() {
        using namespace sablemere::analysisfixture;
        // Paths in the snapshots are relative to this root, with "" for the root itself. That is
        // why a change is selected as "A/f" while the focus path is written "/test/A".
        Options options;
        options.rootPath = "/test";
        // g, pkg and h appear in neither snapshot, so no change is listed for them; a test relies
        // on that for g. The later sizes match the tree on screen.
        const auto before = snapshot({{"", 100}, {"A", 50}, {"A/B", 10}, {"A/f", 10, sablemere::NodeKind::file}}, options);
        const auto after = snapshot({{"", 1250}, {"A", 1100}, {"A/B", 500}, {"A/f", 300, sablemere::NodeKind::file}}, options);
        model().setHistoryChanges(HistoryChanges{std::make_shared<const sablemere::SnapshotComparison>(before, after)});
        model().setShowsChanges(true);
    }

    std::shared_ptr<const sablemere::ScanTree> tree;
};

// A folder or package becomes the current root with nothing selected. A file cannot be opened, so
// its parent becomes the root, the file is selected and its row is asked to scroll into view: f
// ends with root A and selection f.
TEST_F(SelectionTest, RevealOpensFoldersAndSelectsOtherItemsInTheirFolder) {
    struct Case {
        const char* what;
        NodeID node;
        NodeID root;
        std::optional<NodeID> selection;
        std::int64_t revealRequests;
    };
    for (const auto& c : {Case{"file", f, A, f, 1}, Case{"package", pkg, pkg, std::nullopt, 0},
                          Case{"folder", B, B, std::nullopt, 0}, Case{"root", NodeID::root, NodeID::root, std::nullopt, 0}}) {
        SCOPED_TRACE(c.what);
        // Goes back to the root for each case, so that the expected folder is reached by this
        // reveal and not left from the one before.
        navigator().setRoot(NodeID::root);
        model().setShowsChanges(true);
        // The request number keeps growing over the cases, so the difference is what counts: 1 for
        // the file and 0 for the others.
        const auto requests = model().selectionRevealRequest();
        model().reveal(c.node);
        EXPECT_EQ(navigator().currentRoot(), c.root);
        EXPECT_EQ(navigator().selection(), c.selection);
        EXPECT_EQ(model().selectionRevealRequest() - requests, c.revealRequests);
        // Only a revealed file switches the changes off, so that its row can be shown.
        EXPECT_EQ(model().showsChanges(), c.revealRequests == 0);
    }
}

// Unlike reveal(), showNode() selects a package where it stands and does not open it.
TEST_F(SelectionTest, ShowNodeOpensOnlyDirectories) {
    model().showNode(pkg);
    EXPECT_EQ(navigator().currentRoot(), NodeID::root);
    EXPECT_EQ(navigator().selection(), pkg);
    model().showNode(B);
    EXPECT_EQ(navigator().currentRoot(), B);
    // The tree has rows 0 to 7, so 99 names nothing. An id out of range has to be ignored, leaving
    // B open.
    model().showNode(NodeID{99});
    EXPECT_EQ(navigator().currentRoot(), B);
}

TEST_F(SelectionTest, ShowNodeSelectsTheChangeOfTheNodeWhileChangesAreShown) {
    showChanges();
    // While changes are shown, the node is translated to its path below the root, and that path is
    // selected in the list of changes.
    model().showNode(f);
    EXPECT_EQ(model().changeSelection(), std::set<std::string>{"A/f"});
    EXPECT_EQ(model().changeFocus().changeSelection(), std::set<std::string>{"A/f"});
    // With no matching change the selection is emptied; keeping "A/f" would show the change of
    // another item.
    model().showNode(g);  // no change listed for g
    EXPECT_TRUE(model().changeSelection().empty());
}

TEST_F(SelectionTest, MapClicksByKindOfSector) {
    // A click on a file selects it without leaving the current folder.
    model().openMapTarget(SunburstSector::Content{f});
    EXPECT_EQ(navigator().currentRoot(), NodeID::root);
    EXPECT_EQ(navigator().selection(), f);

    // Small items are drawn together in one sector, which carries their parent and a range of
    // bounds instead of a node. The click passes both on unchanged.
    const SunburstSector::SmallObjects small{A, {1, 3}};
    model().openMapTarget(SunburstSector::Content{small});
    ASSERT_TRUE(model().smallObjects());
    const auto firstID = model().smallObjects()->id;
    EXPECT_EQ(model().smallObjects()->parent, A);
    EXPECT_EQ(model().smallObjects()->lowerBound, 1);
    EXPECT_EQ(model().smallObjects()->upperBound, 3);
    // The same sector again gives equal parent and bounds but a new id, so a repeated click can be
    // told from the request already there.
    model().openMapTarget(SunburstSector::Content{small});
    EXPECT_NE(model().smallObjects()->id, firstID);

    // Emptied, with g selected, so that the two clicks that follow would be noticed if they opened
    // or selected anything. Neither sector stands for an item of the tree.
    model().setSmallObjects(std::nullopt);
    navigator().setSelection(g);
    model().openMapTarget(SunburstSector::Content{SunburstSector::Unaccounted{}});
    model().openMapTarget(SunburstSector::Content{SunburstSector::Available{}});
    EXPECT_FALSE(model().smallObjects());
    EXPECT_EQ(navigator().selection(), g);
    EXPECT_EQ(navigator().currentRoot(), NodeID::root);

    model().openMapTarget(SunburstSector::Content{B});
    EXPECT_EQ(navigator().currentRoot(), B);
}

TEST_F(SelectionTest, ACentreClickGoesUpAndSelectsTheFolderLeft) {
    // At the root there is nowhere to go: the folder stays, and no step is added to the history.
    model().goUp();
    EXPECT_EQ(navigator().currentRoot(), NodeID::root);
    EXPECT_FALSE(model().canGoBack());
    navigator().open(A);
    navigator().open(B);
    model().goUp();
    EXPECT_EQ(navigator().currentRoot(), A);
    // Going up from B selects B in A, so the user sees which folder was left.
    EXPECT_EQ(navigator().selection(), B);
    EXPECT_TRUE(model().canGoBack());
    // The components leave out the root's own name, "test": at A the list is just "A", and at B it
    // is "A", "B".
    EXPECT_EQ(model().currentFolderComponents(), std::vector<std::string>{"A"});
    navigator().open(B);
    EXPECT_EQ(model().currentFolderComponents(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SelectionTest, OpenChildOpensOnlyAFolderOfThatName) {
    struct Case {
        const char* name;
        NodeID root;
    };
    // A file of that name and an unknown name both leave the root where it is. A package does open
    // here, although openSelectedFolder() does not open one.
    for (const auto& c : {Case{"g", NodeID::root}, Case{"nothing", NodeID::root}, Case{"pkg", pkg}}) {
        SCOPED_TRACE(c.name);
        navigator().setRoot(NodeID::root);
        model().openChild(c.name);
        EXPECT_EQ(navigator().currentRoot(), c.root);
    }
}

TEST_F(SelectionTest, OpenSelectedFolderOpensOnlyADirectory) {
    // A selected package stays closed and the root does not move; only the directory A is entered.
    navigator().setSelection(pkg);
    model().openSelectedFolder();
    EXPECT_EQ(navigator().currentRoot(), NodeID::root);
    navigator().setSelection(A);
    model().openSelectedFolder();
    EXPECT_EQ(navigator().currentRoot(), A);
}

TEST_F(SelectionTest, SelectedNodesAreListedLargestFirstOnlyForTwoOrMore) {
    // f, B and h all lie directly in A, so A has to be the current folder for them to be selected
    // together.
    navigator().open(A);
    navigator().setSelectedItems({f});
    // One item is an ordinary selection, not a multiple one, so the list stays empty.
    EXPECT_TRUE(model().selectedNodes().empty());
    navigator().setSelectedItems({f, B, h});
    // B holds 500 bytes; f and h hold 300 each and keep their order.
    EXPECT_EQ(model().selectedNodes(), (std::vector<NodeID>{B, f, h}));
}

TEST_F(SelectionTest, SelectedNodesFollowTheChangeSelectionInPathOrder) {
    showChanges();
    // While changes are shown, the nodes come from the selected paths. "gone" matches no node of
    // the tree and is dropped, leaving three in path order: A, A/B, A/f.
    model().setChangeSelection({"A/f", "A", "A/B", "gone"});
    EXPECT_EQ(model().selectedNodes(), (std::vector<NodeID>{A, B, f}));
    // The rule of two or more holds here as well: one selected change gives no nodes.
    model().setChangeSelection({"A/f"});
    EXPECT_TRUE(model().selectedNodes().empty());
}

TEST_F(SelectionTest, TheChangeSelectionIsTheFocusOwnOne) {
    // Written through the model and read through the focus, then the other way round: there is one
    // selection behind both, so neither side can hold a stale copy.
    model().setChangeSelection({"A"});
    EXPECT_EQ(model().changeFocus().changeSelection(), std::set<std::string>{"A"});
    model().changeFocus().setChangeSelection({"A/B"});
    EXPECT_EQ(model().changeSelection(), std::set<std::string>{"A/B"});
    model().setChangeFocusPath("/test/A");
    EXPECT_EQ(model().changeFocus().changeFocusPath(), "/test/A");
}

}  // namespace
}  // namespace ferrowind
