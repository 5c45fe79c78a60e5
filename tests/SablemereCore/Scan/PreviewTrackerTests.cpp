/*
 * Checks the live picture of a scan that is still running. A small driver feeds entries and
 * finished folders to the tracker as a scan would, and each test then takes a preview and inspects
 * its tree. The tracker keeps a limited number of nodes to a limited depth; whatever doesn't fit
 * is folded into the bucket of the nearest node that was kept. The tests follow what a bucket must
 * still report: sizes, missing information and folders whose listing is pending.
 */
#include <gtest/gtest.h>

#include "SablemereCore/Scan/PreviewTracker.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"

namespace sablemere {
namespace {

using testing::numbered;

// Feeds a tracker the way a scan does: every recorded entry takes the next row of the scan's tree.
struct Scan {
    PreviewTracker tracker;
    // Row 0 is the root, which the tracker's constructor supplies, so the first recorded entry is
    // row 1.
    std::int32_t rows = 1;

    explicit Scan(std::int64_t nodeLimit = PreviewTracker::defaultNodeLimit,
                  std::int64_t shallowNodeLimit = PreviewTracker::defaultShallowNodeLimit)
        : tracker("root", NodeKind::directory, 7, nodeLimit, shallowNodeLimit) {}

    // The returned row stays valid as a parent and for finishFolder even when the tracker makes no
    // node for the folder. Rows count entries of the scan, not nodes of the preview.
    std::int32_t folder(std::int32_t parent, std::string_view name, bool listed = true) {
        tracker.recordEntry(parent, name, NodeKind::directory, std::nullopt, std::nullopt, std::nullopt, listed);
        return rows++;
    }
    std::int32_t file(std::int32_t parent, std::string_view name, std::optional<std::int64_t> allocated,
                      std::optional<std::int64_t> logical = 1) {
        tracker.recordEntry(parent, name, NodeKind::file, allocated, logical, 99, false);
        return rows++;
    }
    std::shared_ptr<const ScanPreview> preview() const {
        // The item count leaves out the root, hence one less than the rows.
        return tracker.makePreview(FileURL::directory("/scan"), ScanCoverage::defaultCoverage(), rows - 1);
    }
};

// Gives the first row with this name, so the names a test looks up should be unique in it. An
// empty result shows that an entry got no node of its own.
std::optional<NodeID> named(const ScanTree& tree, std::string_view name) {
    for (std::int32_t row = 0; row < tree.nodeCount(); ++row) {
        if (tree.name(NodeID{row}) == name) return NodeID{row};
    }
    return std::nullopt;
}

TEST(PreviewTracker, StartsWithTheRootStillScanning) {
    Scan scan;
    const auto preview = scan.preview();
    EXPECT_EQ(preview->tree().nodeCount(), 1);
    EXPECT_EQ(preview->tree().name(NodeID::root), "root");
    EXPECT_EQ(preview->tree().fileID(NodeID::root), 7u);
    EXPECT_TRUE(preview->tree().flags(NodeID::root).contains(NodeFlags::stillScanning));
    EXPECT_FALSE(preview->isUnlisted(NodeID::root));
    EXPECT_EQ(scan.tracker.version, 0);
    // Ending the root's listing raises the version and clears the scanning mark, as nothing else
    // is pending.
    scan.tracker.finishFolder(0, true);
    EXPECT_EQ(scan.tracker.version, 1);
    EXPECT_FALSE(scan.preview()->tree().flags(NodeID::root).contains(NodeFlags::stillScanning));
}

TEST(PreviewTracker, NothingLiesDeeperThanSixAndDeeperEntriesCountForTheirDepthSixAncestor) {
    Scan scan;
    std::int32_t parent = 0;
    // Each round puts a 100 byte file and the next folder into the current parent, then ends that
    // parent's listing. The file and folder of a round lie at the depth given by its number.
    for (int depth = 1; depth <= 9; ++depth) {
        scan.file(parent, numbered("file", depth), 100);
        const std::int32_t next = scan.folder(parent, numbered("d", depth));
        scan.tracker.finishFolder(parent, true);
        parent = next;
    }
    // The loop ends the listing of each parent it leaves, so the last folder, "d9", is still open.
    // It was folded into "d6", which would remain marked as scanning without this call.
    scan.tracker.finishFolder(parent, true);
    const auto preview = scan.preview();
    const ScanTree& tree = preview->tree();
    ASSERT_TRUE(named(tree, "d6"));
    EXPECT_FALSE(named(tree, "d7"));
    EXPECT_FALSE(named(tree, "file7"));
    const NodeID d6 = *named(tree, "d6");
    EXPECT_EQ(tree.depth(d6), 6);
    EXPECT_TRUE(preview->isUnlisted(d6));
    EXPECT_EQ(tree.allocated(d6), 300);  // file7 to file9, shown as its own total
    // All nine files of 100 count here, whether they have a node or were folded away.
    EXPECT_EQ(tree.allocated(NodeID::root), 900);
    EXPECT_FALSE(tree.flags(NodeID::root).contains(NodeFlags::stillScanning));
    EXPECT_FALSE(tree.flags(d6).contains(NodeFlags::allocatedLowerBound));
}

TEST(PreviewTracker, ASpentBudgetFoldsNewFoldersIntoTheNearestNodeUntilTheyAreRead) {
    Scan scan(/*nodeLimit*/ 3, /*shallowNodeLimit*/ 4);
    const auto a = scan.folder(0, "a");
    const auto b = scan.folder(0, "b");
    const auto c = scan.folder(0, "c");  // the fourth node: the budget is spent
    // Its parent "a" is a node, so the bucket of "a" takes it in.
    const auto late = scan.folder(a, "late");
    scan.tracker.finishFolder(0, true);
    // The parent has no node of its own; its row still leads to "a", which receives the 50 bytes.
    scan.file(late, "inside", 50);
    const auto deeper = scan.folder(late, "deeper");
    scan.tracker.finishFolder(late, true);
    for (auto folder : {b, c}) scan.tracker.finishFolder(folder, true);
    scan.tracker.finishFolder(a, true);

    auto preview = scan.preview();
    EXPECT_EQ(preview->tree().nodeCount(), 4);
    const NodeID nodeA = *named(preview->tree(), "a");
    EXPECT_TRUE(preview->isUnlisted(nodeA));
    EXPECT_EQ(preview->tree().allocated(nodeA), 50);
    // "deeper" was absorbed too and is still pending.
    EXPECT_TRUE(preview->tree().flags(nodeA).contains(NodeFlags::stillScanning));
    // The root's own listing ended long ago, but it stays marked while anything below it is
    // pending, including a folder without a node.
    EXPECT_TRUE(preview->tree().flags(NodeID::root).contains(NodeFlags::stillScanning));

    scan.tracker.finishFolder(deeper, true);
    preview = scan.preview();
    EXPECT_FALSE(preview->tree().flags(nodeA).contains(NodeFlags::stillScanning));
    EXPECT_FALSE(preview->tree().flags(NodeID::root).contains(NodeFlags::stillScanning));
}

TEST(PreviewTracker, AMissingSizeIsUnknownOnANodeAndALowerBoundInABucket) {
    // The root, "folder" and "placed" use up the three nodes, which sends the next entry into the
    // bucket of "folder".
    Scan scan(1, 3);
    const auto folder = scan.folder(0, "folder");
    scan.file(0, "placed", std::nullopt);
    scan.file(folder, "absorbed", std::nullopt);  // three nodes: the budget is spent
    scan.tracker.finishFolder(folder, true);
    scan.tracker.finishFolder(0, true);
    const auto preview = scan.preview();
    const ScanTree& tree = preview->tree();
    const NodeID placed = *named(tree, "placed");
    // An unknown size reads as 0, so only the flag tells it from a file that is really empty. The
    // logical size was given as 1 and therefore isn't marked.
    EXPECT_EQ(tree.allocated(placed), 0);
    EXPECT_TRUE(tree.flags(placed).contains(NodeFlags::allocatedUnknown));
    EXPECT_FALSE(tree.flags(placed).contains(NodeFlags::logicalUnknown));
    const NodeID owner = *named(tree, "folder");
    // The bucket's total is a sum that lacks one part: it is at least the value shown, which is a
    // different statement from not being known at all.
    EXPECT_TRUE(tree.flags(owner).contains(NodeFlags::allocatedLowerBound));
    EXPECT_FALSE(tree.flags(owner).contains(NodeFlags::allocatedUnknown));
}

TEST(PreviewTracker, AMountPointInABucketAddsNothingButMarksIt) {
    Scan scan(1, 2);
    const auto folder = scan.folder(0, "folder");
    // The root and "folder" have used both nodes, so the mount point goes into the bucket. Its
    // 4096 bytes must not be added to the folder, and leaving them out doesn't turn the total into
    // a lower bound.
    scan.tracker.recordEntry(folder, "mnt", NodeKind::mountPoint, 4096, 4096, 1, false);
    scan.tracker.finishFolder(folder, true);
    scan.tracker.finishFolder(0, true);
    const auto preview = scan.preview();
    const NodeID owner = *named(preview->tree(), "folder");
    EXPECT_TRUE(preview->isUnlisted(owner));
    EXPECT_EQ(preview->tree().allocated(owner), 0);
    EXPECT_FALSE(preview->tree().flags(owner).contains(NodeFlags::allocatedLowerBound));
}

TEST(PreviewTracker, AFailedListingIsUnreadOnANodeAndALowerBoundInABucket) {
    Scan scan(2, 3);
    const auto placed = scan.folder(0, "placed");
    const auto owner = scan.folder(0, "owner");
    const auto absorbed = scan.folder(owner, "absorbed");
    // Passing false means that no listing will follow, so there is no finishFolder call for this
    // row.
    const auto skipped = scan.folder(0, "skipped", false);
    (void)skipped;
    scan.tracker.finishFolder(0, true);
    // A failed listing of a folder with its own node is recorded on that node.
    scan.tracker.finishFolder(placed, false);
    scan.tracker.finishFolder(owner, true);
    // This folder has no node to carry the failure. Its owner was read successfully, so the owner
    // is not unread; its totals merely lack whatever the absorbed folder holds.
    scan.tracker.finishFolder(absorbed, false);
    const auto preview = scan.preview();
    const ScanTree& tree = preview->tree();
    EXPECT_TRUE(tree.flags(*named(tree, "placed")).contains(NodeFlags::contentsUnread));
    const NodeID ownerNode = *named(tree, "owner");
    EXPECT_FALSE(tree.flags(ownerNode).contains(NodeFlags::contentsUnread));
    EXPECT_TRUE(tree.flags(ownerNode).contains(NodeFlags::allocatedLowerBound));
    EXPECT_TRUE(tree.flags(ownerNode).contains(NodeFlags::logicalLowerBound));
    // A folder placed but never to be listed is unread at once; here it fell into the root's bucket.
    EXPECT_FALSE(named(tree, "skipped"));
    EXPECT_TRUE(tree.flags(NodeID::root).contains(NodeFlags::allocatedLowerBound));
}

// No finishFolder call will ever come for such a folder. If it waited for one, it would be shown
// as scanning for good.
TEST(PreviewTracker, AFolderThatWillNotBeListedIsUnreadAtOnce) {
    Scan scan;
    scan.folder(0, "unlisted", false);
    scan.tracker.finishFolder(0, true);
    const auto preview = scan.preview();
    const NodeID node = *named(preview->tree(), "unlisted");
    EXPECT_TRUE(preview->tree().flags(node).contains(NodeFlags::contentsUnread));
    EXPECT_FALSE(preview->tree().flags(node).contains(NodeFlags::stillScanning));
}

TEST(PreviewTracker, KeepsAtMostTenThousandUnreadableItems) {
    Scan scan;
    for (int i = 0; i < 10000; ++i) {
        EXPECT_TRUE(scan.tracker.addInaccessible(InaccessibleItem{numbered("/p/", i), 13}));
    }
    // Taken before the refused item, to show that a refusal changes neither the list nor the
    // version.
    const auto version = scan.tracker.version;
    EXPECT_FALSE(scan.tracker.addInaccessible(InaccessibleItem{"/p/last", 13}));
    EXPECT_EQ(scan.tracker.inaccessible.size(), 10000u);
    EXPECT_EQ(scan.tracker.version, version);
    EXPECT_EQ(scan.preview()->inaccessible().size(), 10000u);
}

TEST(PreviewTracker, TheShallowLevelsKeepFillingAfterTheDeepBudgetIsSpent) {
    Scan scan(/*nodeLimit*/ 5, /*shallowNodeLimit*/ 8);
    std::int32_t parent = 0;
    // The root and four nested folders make five nodes, exactly the deep limit.
    for (int depth = 1; depth <= 4; ++depth) parent = scan.folder(parent, numbered("deep", depth));
    scan.file(parent, "at-depth-five", 1);  // parent depth 4: the deep budget (5 nodes) is spent
    const auto top = scan.folder(0, "top");  // parent depth 0: up to 8 nodes
    const auto preview = scan.preview();
    EXPECT_FALSE(named(preview->tree(), "at-depth-five"));
    EXPECT_TRUE(named(preview->tree(), "top"));
    // Both limits count the same nodes: five were there already, and "top" is the sixth, allowed
    // because entries near the root may go up to eight.
    EXPECT_EQ(preview->tree().nodeCount(), 6);
    (void)top;
}

}  // namespace
}  // namespace sablemere
