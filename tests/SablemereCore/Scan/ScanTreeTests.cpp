/*
 * Builds small scan trees row by row and checks what can be asked of them afterwards: paths,
 * ancestry, child groups, file ids and the folders that lead to covered roots. Rows are numbered
 * in the order they are appended, with the root as row 0, and a parent must be appended before its
 * children because they need its id. Further tests cover node kinds and file URLs, the stops on
 * bad rows or damaged columns, and the memory trim that follows the release of large trees. That
 * last test depends on timing and on a trim counter shared by the whole process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

using namespace sablemere;

namespace {

// root "/vol/scan"
//   1 Users (dir)          2 ann (dir)   3 Music (dir)   4 song (file, id 77)
//   5 App.app (package)    6 mnt (mount point)   7 link (symlink)
struct SampleTree {
    // Eight rows in all, numbered 0 to 7 with the root; the tests on row bounds rely on that
    // total.
    NodeID users, ann, music, song, package, mount, link;
    std::shared_ptr<const ScanTree> tree;

    explicit SampleTree(ScanCoverage coverage = ScanCoverage::defaultCoverage()) {
        TreeBuilder b("scan", NodeKind::directory, std::nullopt);
        // A row added without an id has no file id; only "song" gets one.
        const auto add = [&](NodeID parent, const char* name, NodeKind kind, std::optional<std::uint64_t> id = {}) {
            return b.append(parent, name, kind, 1, 1, id, {}, {}, false);
        };
        users = add(NodeID::root, "Users", NodeKind::directory);
        ann = add(users, "ann", NodeKind::directory);
        music = add(ann, "Music", NodeKind::directory);
        song = add(music, "song", NodeKind::file, 77);
        package = add(NodeID::root, "App.app", NodeKind::package);
        mount = add(NodeID::root, "mnt", NodeKind::mountPoint);
        link = add(NodeID::root, "link", NodeKind::symlink);
        tree = b.finish(FileURL::directory("/vol/scan"), std::move(coverage), false);
    }
};

}  // namespace

TEST(ScanTree, PathsAndURLsFollowTheNames) {
    const SampleTree s;
    const ScanTree& t = *s.tree;
    // The root's relative path is empty: its own name, "scan", does not appear in relative paths.
    EXPECT_EQ(t.relativePath(NodeID::root), "");
    EXPECT_EQ(t.url(NodeID::root), FileURL::directory("/vol/scan"));
    EXPECT_EQ(t.relativePath(s.users), "Users");
    EXPECT_EQ(t.relativePath(s.song), "Users/ann/Music/song");
    EXPECT_EQ(t.url(s.song), FileURL::file("/vol/scan/Users/ann/Music/song"));
    EXPECT_EQ(t.path(s.music), "/vol/scan/Users/ann/Music");
    // A package and a mount point get directory URLs although neither has the kind "directory",
    // while a symlink does not, whatever it points to.
    EXPECT_TRUE(t.url(s.package).isDirectory);
    EXPECT_TRUE(t.url(s.mount).isDirectory);
    EXPECT_FALSE(t.url(s.link).isDirectory);
}

TEST(ScanTree, AncestorWalks) {
    const SampleTree s;
    const ScanTree& t = *s.tree;
    struct Case {
        NodeID candidate, node;
        bool expected;
    };
    // The relation is strict: a node is not its own ancestor, and neither is the root.
    for (const auto& [candidate, node, expected] : {
             Case{s.song, s.song, false},
             Case{NodeID::root, s.song, true},
             Case{NodeID::root, s.link, true},
             Case{s.users, s.song, true},
             Case{s.music, s.ann, false},
             Case{s.package, s.song, false},
             Case{NodeID::root, NodeID::root, false},
         }) {
        EXPECT_EQ(t.isAncestor(candidate, node), expected) << candidate.rawValue << " of " << node.rawValue;
    }
    // Unlike the test above, this list includes the node itself. It runs from the root downwards.
    EXPECT_EQ(t.ancestors(NodeID::root), std::vector<NodeID>{NodeID::root});
    EXPECT_EQ(t.ancestors(s.music), (std::vector<NodeID>{NodeID::root, s.users, s.ann, s.music}));
    // The two-argument lookup climbs from the first node and answers the node directly below the
    // second. From "song", stopping under the root gives "Users" and stopping under "Music" gives
    // "song" itself. It answers none when both are the same node, when the second is not above the
    // first, and for a negative row.
    EXPECT_EQ(t.ancestor(s.song, s.song), std::nullopt);
    EXPECT_EQ(t.ancestor(s.song, s.music), s.song);
    EXPECT_EQ(t.ancestor(s.song, NodeID::root), s.users);
    EXPECT_EQ(t.ancestor(s.song, NodeID{-1}), std::nullopt);
    EXPECT_EQ(t.ancestor(s.song, s.package), std::nullopt);
    EXPECT_EQ(t.depth(NodeID::root), 0);
    // Depth counts the steps from the root: Users, ann, Music, song.
    EXPECT_EQ(t.depth(s.song), 4);
}

TEST(ScanTree, LeavesHaveNoChildrenAndIdentifiersMayBeMissing) {
    const SampleTree s;
    const ScanTree& t = *s.tree;
    EXPECT_EQ(t.childCount(s.song), 0);
    EXPECT_TRUE(t.children(s.song).empty());
    EXPECT_EQ(t.fileID(s.song), 77u);
    EXPECT_EQ(t.fileID(s.music), std::nullopt);
    EXPECT_EQ(t.parent(s.song), s.music);
    std::vector<NodeID> seen;
    // Walking the range and asking for its count must agree; the root's children are rows 1, 5, 6
    // and 7, which are not adjacent.
    for (const NodeID child : t.children(NodeID::root)) seen.push_back(child);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(t.children(NodeID::root).count(), 4u);
}

// The counts are read off where the next row's group starts; the last row has no next row.
TEST(ScanTree, EveryRowCountsItsOwnChildrenTheLastRowIncluded) {
    const SampleTree s;
    const ScanTree& t = *s.tree;
    struct Case {
        NodeID node;
        std::int32_t children;
    };
    // Laid out in row order, the groups start at 0, 4, 5, 6 and then 7 for each of the four
    // leaves. The root's count is 4 - 0, that of "Music" 7 - 6, and a leaf gets 7 - 7 = 0.
    for (const auto& [node, children] : {
             Case{NodeID::root, 4},
             Case{s.users, 1},
             Case{s.ann, 1},
             Case{s.music, 1},
             Case{s.song, 0},
             Case{s.package, 0},
             Case{s.mount, 0},
             Case{s.link, 0},
         }) {
        EXPECT_EQ(t.childCount(node), children) << node.rawValue;
        EXPECT_EQ(t.childSlice(node).size(), static_cast<std::size_t>(children)) << node.rawValue;
    }
    EXPECT_EQ(t.children(s.users)[0], s.ann);
    EXPECT_EQ(t.children(s.music)[0], s.song);

    // A tree whose last row is a folder holding rows.
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    // The rows are root 0, "folder" 1, "file" 2 and "inner" 3, so the last row here is of a kind
    // that may have children, though it has none.
    const NodeID folder = b.append(NodeID::root, "folder", NodeKind::directory, {}, {}, {}, {}, {}, false);
    const NodeID file = b.append(folder, "file", NodeKind::file, 1, 1, {}, {}, {}, false);
    const NodeID inner = b.append(folder, "inner", NodeKind::directory, {}, {}, {}, {}, {}, false);
    const auto deep = b.finish(FileURL::directory("/vol/scan"), ScanCoverage::defaultCoverage(), false);
    EXPECT_EQ(deep->childCount(NodeID::root), 1);
    EXPECT_EQ(deep->childCount(folder), 2);
    EXPECT_EQ(deep->childCount(file), 0);
    EXPECT_EQ(deep->childCount(inner), 0);
}

TEST(ScanTree, CoveredRootsAreHeldOnlyByFoldersLeadingToThem) {
    const SampleTree whole;
    // The whole-tree coverage has the scan root as its only covered root, and no row lies above
    // that.
    for (std::int32_t row = 0; row < whole.tree->nodeCount(); ++row) {
        EXPECT_FALSE(whole.tree->holdsCoveredRoot(NodeID{row}));
    }
    // Only the rows strictly above "Users/ann" lead to it. "ann" is the covered root itself and
    // "Music" lies inside it, so neither counts.
    const SampleTree partial(ScanCoverage{ScanCoverage::normalizedRoots({"Users/ann"})});
    const ScanTree& t = *partial.tree;
    EXPECT_TRUE(t.holdsCoveredRoot(NodeID::root));
    EXPECT_TRUE(t.holdsCoveredRoot(partial.users));
    EXPECT_FALSE(t.holdsCoveredRoot(partial.ann));
    EXPECT_FALSE(t.holdsCoveredRoot(partial.music));
    EXPECT_FALSE(t.holdsCoveredRoot(partial.package));
}

TEST(ScanTree, CoveredRootsAreFoundAmongNamesThatBeginAlike) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    std::vector<std::pair<std::string, NodeID>> rows{{"", NodeID::root}};
    const auto add = [&](NodeID parent, const std::string& path) {
        // For a path without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path
        // becomes the name.
        const std::string name = path.substr(path.rfind('/') + 1);
        rows.emplace_back(path, b.append(parent, name, NodeKind::directory, {}, {}, {}, {}, {}, false));
        return rows.back().second;
    };
    const NodeID a = add(NodeID::root, "a");
    add(a, "a/b");
    const NodeID space = add(NodeID::root, "a b");
    add(space, "a b/c");
    add(NodeID::root, "a-b");
    const NodeID dot = add(NodeID::root, "a.b");
    add(dot, "a.b/c");
    // Not normalised: "a/b" lies inside "a", and so the way to it starts at "a".
    const auto tree = b.finish(FileURL::directory("/vol/scan"), ScanCoverage{{"a", "a b/c", "a/b", "a.b/c", "a b/c"}}, false);
    // "a" counts because "a/b" is listed too, even though "a" is itself a root. "a b" and "a.b"
    // lead to their "c", while "a-b" has no root below it and must not be taken for one of its
    // neighbours with a similar name.
    const std::set<std::string> holding{"", "a", "a b", "a.b"};
    for (const auto& [path, node] : rows) EXPECT_EQ(tree->holdsCoveredRoot(node), holding.contains(path)) << path;
}

TEST(NodeKind, RawValuesBeyondOtherMakeNoKind) {
    // 6 is the highest valid raw value; anything above it gives no kind rather than "other".
    EXPECT_EQ(nodeKindFromRawValue(6), NodeKind::other);
    EXPECT_EQ(nodeKindFromRawValue(7), std::nullopt);
    EXPECT_EQ(nodeKindFromRawValue(255), std::nullopt);
    EXPECT_TRUE(isFolderLike(NodeKind::package));
    // A mount point is neither folder-like nor a leaf, so the two predicates are not opposites of
    // each other.
    EXPECT_FALSE(isFolderLike(NodeKind::mountPoint));
    EXPECT_FALSE(isLeafKind(NodeKind::mountPoint));
}

TEST(FileURL, FileSystemPathDropsTrailingSlashesAndKeepsInvalidBytes) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Trailing slashes go, except that the root keeps one. The byte 0xFE cannot occur in UTF-8 and
    // comes back as a four-byte sequence; a path that already holds this sequence passes through
    // unchanged.
    for (const auto& [path, expected] : {
             Case{"/", "/"},
             Case{"//", "/"},
             Case{"/Users/ann/", "/Users/ann"},
             Case{"/Users/ann///", "/Users/ann"},
             Case{"/odd\xFE", "/odd\xF4\x8F\xBB\xBE"},
             Case{"/odd\xF4\x8F\xBB\xBE/", "/odd\xF4\x8F\xBB\xBE"},
         }) {
        EXPECT_EQ(FileURL::directory(path).fileSystemPath(), expected) << path;
        // The disk form must equal what diskBytes makes of the cleaned path, so both routes to the
        // bytes on disk agree.
        EXPECT_EQ(FileURL::directory(path).diskPath(), diskBytes(expected)) << path;
    }
    // Appending to the root must not double the slash.
    EXPECT_EQ(FileURL::directory("/").appending("a/b", false), FileURL::file("/a/b"));
    EXPECT_EQ(FileURL::file("/a/b").deletingLastPathComponent(), FileURL::directory("/a"));
    EXPECT_EQ(FileURL::file("/a").deletingLastPathComponent(), FileURL::directory("/"));
    EXPECT_EQ(FileURL::directory("/a/b/").lastPathComponent(), "b");
    // "." and empty components vanish and ".." removes the component before it: "b" goes, leaving
    // a, c and d. At the root ".." has nothing to remove and is dropped.
    EXPECT_EQ(standardizedPath("/a/./b/../c//d/"), "/a/c/d");
    EXPECT_EQ(standardizedPath("/../a"), "/a");
}

using ScanTreeDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others, which matters because
// these tests start child processes.
TEST(ScanTreeDeathTest, RowsOutsideTheTreeStopWithTheFunctionName) {
    const SampleTree s;
    const ScanTree& t = *s.tree;
    // Row 8 is the first one past the end.
    EXPECT_DEATH((void)t.name(NodeID{8}), "ScanTree::name: row 8 lies outside a tree of 8 rows");
    EXPECT_DEATH((void)t.parent(NodeID{-1}), "ScanTree::parent");
    EXPECT_DEATH((void)t.childSlice(NodeID{100}), "ScanTree::childSlice");
    // "song" has no children, so even index 0 is out of range. The brackets are escaped because
    // the expected message is matched as a regular expression.
    EXPECT_DEATH((void)t.children(s.song)[0], "ScanTree::Children::operator\\[\\]");
    // The date and hidden accessors answer none instead.
    EXPECT_EQ(t.modified(NodeID{100}), std::nullopt);
    EXPECT_EQ(t.isHiddenFromFinder(NodeID{-3}), std::nullopt);
}

TEST(ScanTreeDeathTest, ChildGroupsOutOfRowOrderStop) {
    const SampleTree s;
    const ScanTree& t = *s.tree;
    // Every call builds a new, intact set of columns from the sample tree, so each damaged set
    // below has exactly one fault. The values must follow the order of the fields in Columns.
    const auto columns = [&t] {
        return ScanTree::Columns{t.rootURL(),      t.issues(),          t.rests(),          t.coverage(),
                                 t.names(),        t.parents(),         t.kinds(),          t.nodeFlags(),
                                 t.allocated(),    t.logical(),         t.modifiedSeconds(), t.createdSeconds(),
                                 t.oldestSeconds(), t.finderHidden(),   t.fileIDs(),        t.childStart(),
                                 t.orderedChildren(), t.firstIssueByNode()};
    };
    auto backwards = columns();
    // The starts of rows 1 and 2 are 4 and 5; swapped, row 2's group would begin before row 1's.
    std::swap(backwards.childStart[1], backwards.childStart[2]);
    EXPECT_DEATH(ScanTree{std::move(backwards)}, "the child groups must follow one another in row order");
    auto pastTheEnd = columns();
    // The starts still ascend here, so only the comparison with the number of child entries can
    // catch this one.
    pastTheEnd.childStart.back() = static_cast<std::int32_t>(pastTheEnd.orderedChildren.size()) + 1;
    EXPECT_DEATH(ScanTree{std::move(pastTheEnd)}, "the child groups must follow one another in row order");
    auto notFromZero = columns();
    // With a first start of 1 the order is still ascending, but the first child entry would belong
    // to no row. This has a message of its own.
    notFromZero.childStart[0] = 1;
    EXPECT_DEATH(ScanTree{std::move(notFromZero)}, "the first child group must start at 0");
}

TEST(ScanTree, ReleasingALargeTreeHandsTheFreedMemoryBackOnceTheReleasesSettle) {
    const auto treeOf = [](std::size_t rows) {
        TreeBuilder b("scan", NodeKind::directory, std::nullopt);
        // Counting starts at 1 because the builder already holds the root, so the tree ends up
        // with exactly the requested number of rows.
        for (std::size_t row = 1; row < rows; ++row) {
            b.append(NodeID::root, "f" + std::to_string(row), NodeKind::file, 1, 1, std::nullopt, {}, {}, false);
        }
        return b.finish(FileURL::directory("/vol/scan"), ScanCoverage::defaultCoverage(), false);
    };
    const auto settled = [] {
        // Waits well past the settling time, so that a trim already asked for has run and shows in
        // the counter.
        std::this_thread::sleep_for(MemoryTrim::settleTime * 2 + std::chrono::milliseconds(200));
    };
    // A trim that an earlier test asked for runs first.
    settled();
    // The counter belongs to the process, not to a tree, so only its difference from this value
    // means anything.
    const std::size_t before = MemoryTrim::trimCount();
    // Trees too small to leave much behind ask for nothing.
    treeOf(1000).reset();
    settled();
    EXPECT_EQ(MemoryTrim::trimCount(), before);
    // Three large ones released one after another, as a rescan releases its trees, make one trim.
    std::vector<std::shared_ptr<const ScanTree>> large;
    // Each tree has exactly the number of rows from which a trim is worthwhile. The vector holds
    // the only reference, so removing an element destroys its tree.
    for (int index = 0; index < 3; ++index) large.push_back(treeOf(MemoryTrim::treeRowsWorthATrim));
    while (!large.empty()) large.pop_back();
    // Polls for up to ten seconds rather than sleeping once, so a slow machine has time for the
    // trim and a fast one does not wait longer than needed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (MemoryTrim::trimCount() == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Waiting once more after the first trim gives a surplus second one time to show up; without
    // it, the exact count below could pass too early.
    settled();
    EXPECT_EQ(MemoryTrim::trimCount(), before + 1);
}
