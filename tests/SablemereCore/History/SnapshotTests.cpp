/*
 * Checks what can be asked of one Snapshot: its total, paths in both directions, the subtree under
 * a folder, memory held, uncertainty, equality and the checks made when it is assembled. Tests
 * build small trees with make, or use the ten-node sample, whose fixed indices they rely on. A
 * path is first resolved to a node; a subtree then starts at that node, with indices, root path
 * and coverage made relative to it. The death tests start from valid fields and break one thing at
 * a time.
 */
#include "SablemereCore/History/Snapshot.hpp"

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/SnapshotFixtures.hpp"

namespace sablemere {
namespace {

using namespace snapshotfixture;

TEST(Snapshot, TotalIsTheRootsAllocatedSizeInWholeThresholds) {
    EXPECT_EQ(Snapshot().total(), 0);
    EXPECT_EQ(Snapshot().nodeCount(), 0);
    // 12'300'045 holds one whole threshold of 10'000'000; the remainder survives only in the
    // precise column.
    const Snapshot s = make({{.name = "root", .bytes = 12'300'045}});
    EXPECT_EQ(s.total(), 10'000'000);
    EXPECT_EQ(s.preciseAllocated()[0], 12'300'045);
    EXPECT_EQ(sample().total() % sample().threshold(), 0);
}

TEST(Snapshot, RelativePathsAndPaths) {
    const std::vector<Node> nodes{{.name = "Disk"}, {.parent = 0, .name = "Users"}, {.parent = 1, .name = "ann"}};
    struct Case {
        std::string rootPath;
        std::int32_t node;
        std::string relative;
        std::string path;
    };
    // The root's own name "Disk" is not part of either path; rootPath stands for it. Under "/" the
    // join must not double the slash, and node 0 gives rootPath with nothing added.
    for (const Case& c : {Case{"/", 0, "", "/"}, Case{"/", 1, "Users", "/Users"}, Case{"/", 2, "Users/ann", "/Users/ann"},
                          Case{"/Volumes/Disk", 0, "", "/Volumes/Disk"},
                          Case{"/Volumes/Disk", 1, "Users", "/Volumes/Disk/Users"},
                          Case{"/Volumes/Disk", 2, "Users/ann", "/Volumes/Disk/Users/ann"}}) {
        const Snapshot s = make(nodes, {.rootPath = c.rootPath});
        EXPECT_EQ(s.relativePath(c.node), c.relative) << c.rootPath << " " << c.node;
        EXPECT_EQ(s.path(c.node), c.path) << c.rootPath << " " << c.node;
    }
}

TEST(Snapshot, NodeAtRelativePath) {
    const Snapshot s = sample();
    struct Case {
        std::string_view path;
        std::optional<std::int32_t> node;
    };
    // Empty components are skipped, so leading, doubled and trailing slashes make no difference.
    // Names match by exact bytes, so "users" fails, and "Disk" fails because the search begins
    // among the root's children.
    for (const Case& c : {Case{"", 0}, Case{"/", 0}, Case{"Users", 1}, Case{"Users/ann/Library", 3},
                          Case{"Users//ann/Library/", 3}, Case{"/Users/ann/Library/Caches", 4},
                          Case{"Users/ann/Missing", std::nullopt}, Case{"Missing/ann", std::nullopt},
                          Case{"users", std::nullopt}, Case{"Disk", std::nullopt},
                          // The stored name is decomposed; the composed spelling is another name on Linux.
                          Case{"Users/Caf\xC3\xA9", std::nullopt}, Case{"Users/Cafe\xCC\x81", 7},
                          Case{"opt/tab\tname", 9}}) {
        EXPECT_EQ(s.node(c.path), c.node) << c.path;
    }
    // Even the empty path needs a root node to resolve to.
    EXPECT_EQ(Snapshot().node(""), std::nullopt);
    EXPECT_EQ(Snapshot().node("/"), std::nullopt);
}

TEST(Snapshot, NodeLookupTakesTheFirstOfEqualNames) {
    const Snapshot s = make({{.name = "r"}, {.parent = 0, .name = "a"}, {.parent = 1, .name = "x"},
                             {.parent = 0, .name = "a"}, {.parent = 3, .name = "y"}});
    EXPECT_EQ(s.node("a"), 1);
    // Only the second "a" (node 3) holds "y". The lookup settles on node 1 and does not go back to
    // try its namesake.
    EXPECT_EQ(s.node("a/y"), std::nullopt);
}

TEST(Snapshot, SubtreeOfNothingOrOfANonFolderIsNone) {
    const Snapshot s = make({{.name = "r"},
                             {.parent = 0, .name = "file", .kind = NodeKind::file},
                             {.parent = 0, .name = "link", .kind = NodeKind::symlink},
                             {.parent = 0, .name = "mount", .kind = NodeKind::mountPoint}});
    for (const std::string_view path : {"file", "link", "mount", "nothing"}) {
        EXPECT_EQ(s.subtree(path), std::nullopt) << path;
    }
    // The empty path gives the whole snapshot, equal in every field.
    EXPECT_EQ(s.subtree(""), s);
    EXPECT_EQ(Snapshot().subtree(""), std::nullopt);
}

TEST(Snapshot, SubtreeOfAFolderStartsThere) {
    const Snapshot s = sample({.coverage = {"Users/ann/Library", "Users/Cafe\xCC\x81", "opt"}});
    const std::optional<Snapshot> ann = s.subtree("Users/ann");
    ASSERT_TRUE(ann);
    ASSERT_EQ(ann->nodeCount(), 5);
    EXPECT_EQ(ann->rootPath(), "/Volumes/Disk/Users/ann");
    // ann and its descendants are nodes 2 to 6 of the sample, one unbroken run, so each index
    // drops by 2. Library's parent goes from 2 to 0, and ann itself becomes the root with parent
    // -1.
    EXPECT_EQ(ann->parents(), (std::vector<std::int32_t>{-1, 0, 1, 0, 0}));
    for (std::int32_t i = 0; i < 5; ++i) {
        const auto old = static_cast<std::size_t>(i + 2);
        EXPECT_EQ(ann->name(i), s.names()[old]);
        EXPECT_EQ(ann->kinds()[static_cast<std::size_t>(i)], s.kinds()[old]);
        EXPECT_EQ(ann->flags()[static_cast<std::size_t>(i)], s.flags()[old]);
        EXPECT_EQ(ann->allocated()[static_cast<std::size_t>(i)], s.allocated()[old]);
        EXPECT_EQ(ann->preciseAllocated()[static_cast<std::size_t>(i)], s.preciseAllocated()[old]);
        EXPECT_EQ(ann->logical()[static_cast<std::size_t>(i)], s.logical()[old]);
        EXPECT_EQ(ann->hidden()[static_cast<std::size_t>(i)], s.hidden()[old]);
        EXPECT_EQ(ann->lastChangeDays()[static_cast<std::size_t>(i)], s.lastChangeDays()[old]);
        EXPECT_EQ(ann->oldestItemDays()[static_cast<std::size_t>(i)], s.oldestItemDays()[old]);
        EXPECT_EQ(ann->timestamps()[static_cast<std::size_t>(i)], s.timestamps()[old]);
        EXPECT_TRUE(std::ranges::equal(ann->restContent().parts(i), s.restContent().parts(i + 2)));
    }
    // The keys are node indices too: 5 and 6 become 3 and 4.
    EXPECT_EQ(ann->ownCreationDays(), (std::map<std::int32_t, std::int32_t>{{3, 4'990}, {4, 3'000}}));
    EXPECT_EQ(ann->date(), s.date());
    EXPECT_EQ(ann->threshold(), s.threshold());
    EXPECT_EQ(ann->volume(), s.volume());
    EXPECT_TRUE(ann->hasColors());
    // The root inside the folder loses its "Users/ann/" beginning; those outside it are dropped.
    EXPECT_EQ(ann->coverage().roots, std::vector<std::string>{"Library"});
    EXPECT_EQ(ann->total(), s.allocated()[2]);

    // A folder that is a coverage root, or lies inside one, is wholly covered, so its cut gets the
    // default coverage. The photo library further down is neither and has no root below it, so its
    // list is empty.
    EXPECT_EQ(s.subtree("Users/ann/Library")->coverage(), ScanCoverage::defaultCoverage());
    EXPECT_EQ(s.subtree("Users/ann/Library/Caches")->coverage(), ScanCoverage::defaultCoverage());
    EXPECT_EQ(s.subtree("Users/Cafe\xCC\x81")->coverage(), ScanCoverage::defaultCoverage());
    EXPECT_EQ(s.subtree("Users/Caf\xC3\xA9"), std::nullopt) << "the composed spelling is another name";
    EXPECT_TRUE(s.subtree("Users/ann/Photos Library.photoslibrary")->coverage().roots.empty());
    // The roots come out in byte order, where the capital "C" sorts before "a".
    EXPECT_EQ(s.subtree("Users")->coverage().roots, (std::vector<std::string>{"Cafe\xCC\x81", "ann/Library"}));
}

TEST(Snapshot, SubtreeWithoutColoursKeepsTheColourColumnsEmpty) {
    const std::optional<Snapshot> opt = sample({.colors = false}).subtree("opt");
    ASSERT_TRUE(opt);
    EXPECT_EQ(opt->nodeCount(), 2);
    EXPECT_FALSE(opt->hasColors());
    EXPECT_TRUE(opt->preciseAllocated().empty());
    EXPECT_TRUE(opt->timestamps().empty());
    EXPECT_EQ(opt->rootPath(), "/Volumes/Disk/opt");
}

// A folder cut out of a snapshot, as a place's history or changes hold it: its names were grown one by one
// into room up to twice their length, so a cut of most of a disk held more than the whole file's reading.
TEST(Snapshot, AFolderCutOutHoldsNoMoreThanTheSnapshotItIsCutFrom) {
    // 30'002 nodes, of which home's cut leaves out only Disk. The LL suffix keeps the product, 600
    // billion, from overflowing an int.
    std::vector<Node> nodes{{.name = "Disk", .bytes = 30'000 * 20'000'000LL}, {.parent = 0, .name = "home"}};
    for (int i = 0; i < 30'000; ++i) {
        std::string name = "Folder " + std::to_string(i) + " ";
        // Padding to 100 characters makes the names about three million bytes, so spare room of up
        // to twice that would far exceed the bound below.
        name.resize(100, static_cast<char>('a' + i % 26));
        nodes.push_back({.parent = 1, .name = std::move(name), .bytes = 20'000'000});
    }
    const Snapshot whole = make(nodes);
    const Snapshot decoded = Snapshot::decode(whole.encode().value()).value();
    // Pointers, because a list of snapshots would hold copies, and the room measured would be
    // theirs. The decoded snapshot is tried as well, since its columns were filled by another
    // route.
    for (const Snapshot* s : {&whole, &decoded}) {
        const std::optional<Snapshot> home = s->subtree("home");
        ASSERT_TRUE(home);
        EXPECT_EQ(home->nodeCount(), s->nodeCount() - 1);
        EXPECT_LE(home->heldBytes(), s->heldBytes());
        EXPECT_LE(home->names().memoryBytes(), s->names().characterBytes() + nodes.size() * sizeof(std::uint32_t) + 64)
            << "the names' room is their length, and an end for each";
    }
}

TEST(Snapshot, UncertainFlags) {
    // The bits 1, 4 and 16 each make a node uncertain, alone or with others. 234 is 2 + 8 + 32 +
    // 64 + 128, all the remaining bits together, and does not.
    for (const std::uint8_t raw : {1, 4, 16, 5, 21, 255}) {
        EXPECT_TRUE(make({{.name = "r", .flags = NodeFlags{raw}}}).isUncertain(0)) << int(raw);
    }
    for (const std::uint8_t raw : {0, 2, 8, 32, 64, 128, 234}) {
        EXPECT_FALSE(make({{.name = "r", .flags = NodeFlags{raw}}}).isUncertain(0)) << int(raw);
    }
}

TEST(Snapshot, EqualityLooksAtEveryField) {
    std::vector<Node> nodes{{.name = "r", .timestamps = {1, 2, 3}}, {.parent = 0, .name = "a", .timestamps = {4, 5, 6}}};
    const Snapshot a = make(nodes);
    EXPECT_EQ(a, make(nodes));
    nodes[1].timestamps.created = 7;
    EXPECT_NE(a, make(nodes));
    // The original timestamps are written out again, since nodes has changed by now; that leaves
    // rootPath as the only difference.
    EXPECT_NE(a, make({{.name = "r", .timestamps = {1, 2, 3}}, {.parent = 0, .name = "a", .timestamps = {4, 5, 6}}},
                      {.rootPath = "/other"}));
}

TEST(SnapshotDeathTest, AssemblingChecksTheInvariants) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // fork, which is safer if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Snapshot::Fields columnTooShort = sample().fields();
    columnTooShort.allocated.pop_back();
    EXPECT_DEATH(Snapshot{columnTooShort}, "one entry per name");

    Snapshot::Fields parentAfterChild = sample().fields();
    // Node 3 would then point forward to 5. Code that walks the nodes once in order relies on a
    // parent being handled first.
    parentAfterChild.parents[3] = 5;
    EXPECT_DEATH(Snapshot{parentAfterChild}, "parent comes before");

    Snapshot::Fields coloursWithoutFlag = sample().fields();
    // The colour columns stay filled while the flag denies them.
    coloursWithoutFlag.hasColors = false;
    EXPECT_DEATH(Snapshot{coloursWithoutFlag}, "without colours");

    // The sample's last index is 9, so 10 is the first one out of range.
    EXPECT_DEATH((void)sample().path(10), "outside a snapshot");
}

}  // namespace
}  // namespace sablemere
