/*
 * Builds one small tree in memory through TreeBuilder and checks what ScanTree answers about it:
 * paths, ancestors, children, coverage and rows out of range. Tests that need the tree make their
 * own SampleTree, whose node ids serve as both the questions and the expected answers. The
 * remaining tests check node kinds and the path handling of FileURL, which need no tree.
 */
#include <gtest/gtest.h>

#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

using namespace sablemere;

namespace {

// root "/vol/scan"
//   1 Users (dir)          2 ann (dir)   3 Music (dir)   4 song (file, id 77)
//   5 App.app (package)    6 mnt (mount point)   7 link (symlink)
struct SampleTree {
    NodeID users, ann, music, song, package, mount, link;
    std::shared_ptr<const ScanTree> tree;

    explicit SampleTree(ScanCoverage coverage = ScanCoverage::defaultCoverage()) {
        TreeBuilder b("scan", NodeKind::directory, std::nullopt);
        const auto add = [&](NodeID parent, const char* name, NodeKind kind, std::optional<std::uint64_t> id = {}) {
            return b.append(parent, name, kind, 1, 1, id, {}, {}, false);
        };
        // A parent is appended before its children, since its returned id is what they are
        // attached to. The order of these calls also fixes the rows: the root is 0 and the link,
        // appended last, is 7.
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
    EXPECT_EQ(t.relativePath(NodeID::root), "");
    EXPECT_EQ(t.url(NodeID::root), FileURL::directory("/vol/scan"));
    EXPECT_EQ(t.relativePath(s.users), "Users");
    EXPECT_EQ(t.relativePath(s.song), "Users/ann/Music/song");
    EXPECT_EQ(t.url(s.song), FileURL::file("/vol/scan/Users/ann/Music/song"));
    EXPECT_EQ(t.path(s.music), "/vol/scan/Users/ann/Music");
    // Packages and mount points give directory URLs like plain folders do, while a symlink does
    // not, whatever it points to.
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
    // The relation is strict and runs upward only: a node is not its own ancestor, not even the
    // root, and Music below ann does not count as above it.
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
    // Unlike isAncestor, this list includes the node itself, and it runs from the root down.
    EXPECT_EQ(t.ancestors(NodeID::root), std::vector<NodeID>{NodeID::root});
    EXPECT_EQ(t.ancestors(s.music), (std::vector<NodeID>{NodeID::root, s.users, s.ann, s.music}));
    // The answer is the node directly below the second argument on the way down to the first:
    // under the root that is Users, under Music it is song itself. There is none when both are the
    // same node, or when the second is not above the first or is no row at all.
    EXPECT_EQ(t.ancestor(s.song, s.song), std::nullopt);
    EXPECT_EQ(t.ancestor(s.song, s.music), s.song);
    EXPECT_EQ(t.ancestor(s.song, NodeID::root), s.users);
    EXPECT_EQ(t.ancestor(s.song, NodeID{-1}), std::nullopt);
    EXPECT_EQ(t.ancestor(s.song, s.package), std::nullopt);
    EXPECT_EQ(t.depth(NodeID::root), 0);
    // Depth counts the steps from the root: Users 1, ann 2, Music 3, song 4.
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
    for (const NodeID child : t.children(NodeID::root)) seen.push_back(child);
    // Only direct children count: Users, App.app, mnt and link, but not ann.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(t.children(NodeID::root).count(), 4u);
}

TEST(ScanTree, CoveredRootsAreHeldOnlyByFoldersLeadingToThem) {
    const SampleTree whole;
    for (std::int32_t row = 0; row < whole.tree->nodeCount(); ++row) {
        EXPECT_FALSE(whole.tree->holdsCoveredRoot(NodeID{row}));
    }
    // With Users/ann as the covered root, only the folders strictly above it hold one, so ann
    // itself answers false just as Music below it does.
    const SampleTree partial(ScanCoverage{ScanCoverage::normalizedRoots({"Users/ann"})});
    const ScanTree& t = *partial.tree;
    EXPECT_TRUE(t.holdsCoveredRoot(NodeID::root));
    EXPECT_TRUE(t.holdsCoveredRoot(partial.users));
    EXPECT_FALSE(t.holdsCoveredRoot(partial.ann));
    EXPECT_FALSE(t.holdsCoveredRoot(partial.music));
    EXPECT_FALSE(t.holdsCoveredRoot(partial.package));
}

TEST(NodeKind, RawValuesBeyondOtherMakeNoKind) {
    EXPECT_EQ(nodeKindFromRawValue(6), NodeKind::other);
    EXPECT_EQ(nodeKindFromRawValue(7), std::nullopt);
    EXPECT_EQ(nodeKindFromRawValue(255), std::nullopt);
    EXPECT_TRUE(isFolderLike(NodeKind::package));
    // A mount point is neither folder-like nor a leaf, so one test cannot stand in for the
    // negation of the other.
    EXPECT_FALSE(isFolderLike(NodeKind::mountPoint));
    EXPECT_FALSE(isLeafKind(NodeKind::mountPoint));
}

TEST(FileURL, FileSystemPathDropsTrailingSlashesAndReplacesInvalidBytes) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Trailing slashes go until only the root's own is left. The byte FE never occurs in UTF-8, so
    // it becomes EF BF BD, the encoding of the replacement character U+FFFD.
    for (const auto& [path, expected] : {
             Case{"/", "/"},
             Case{"//", "/"},
             Case{"/Users/ann/", "/Users/ann"},
             Case{"/Users/ann///", "/Users/ann"},
             Case{"/odd\xFE", "/odd\xEF\xBF\xBD"},
         }) {
        EXPECT_EQ(FileURL::directory(path).fileSystemPath(), expected) << path;
    }
    EXPECT_EQ(FileURL::directory("/").appending("a/b", false), FileURL::file("/a/b"));
    EXPECT_EQ(FileURL::file("/a/b").deletingLastPathComponent(), FileURL::directory("/a"));
    EXPECT_EQ(FileURL::file("/a").deletingLastPathComponent(), FileURL::directory("/"));
    EXPECT_EQ(FileURL::directory("/a/b/").lastPathComponent(), "b");
    // The dot goes, b and the double dot cancel out, and the doubled and trailing slashes
    // collapse. In the next line a double dot at the root stays at the root.
    EXPECT_EQ(standardizedPath("/a/./b/../c//d/"), "/a/c/d");
    EXPECT_EQ(standardizedPath("/../a"), "/a");
}

using ScanTreeDeathTest = ::testing::Test;

TEST(ScanTreeDeathTest, RowsOutsideTheTreeStopWithTheFunctionName) {
    const SampleTree s;
    const ScanTree& t = *s.tree;
    // The eight rows are 0 to 7, so 8 is the first one outside. Each death check runs its
    // statement in a child process, which leaves the tree here usable for the lines that follow.
    EXPECT_DEATH((void)t.name(NodeID{8}), "ScanTree::name: row 8 lies outside a tree of 8 rows");
    EXPECT_DEATH((void)t.parent(NodeID{-1}), "ScanTree::parent");
    EXPECT_DEATH((void)t.childSlice(NodeID{100}), "ScanTree::childSlice");
    // A file has no children, so index 0 is already out of range. The brackets are escaped because
    // the expected text is a regular expression.
    EXPECT_DEATH((void)t.children(s.song)[0], "ScanTree::Children::operator\\[\\]");
    // The date and hidden accessors answer none instead.
    EXPECT_EQ(t.modified(NodeID{100}), std::nullopt);
    EXPECT_EQ(t.isHiddenFromFinder(NodeID{-3}), std::nullopt);
}
