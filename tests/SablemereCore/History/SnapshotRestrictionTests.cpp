/*
 * Checks how Snapshot::restricted cuts a snapshot down to a list of root paths. Nodes at or under
 * a root are kept as they were, folders on the way to a root stay as partial nodes, and the rest
 * go, so a kept node may get a new index. The two expect helpers state what holds for each kind of
 * kept node, taking one index in the result and one in the input. Partial sizes are left to the
 * tests, which work them out from the input's columns.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/Snapshot.hpp"

namespace sablemere {
namespace {

using namespace snapshotfixture;

std::vector<std::string> namesOf(const Snapshot& s) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < s.nodeCount(); ++i) names.emplace_back(s.name(i));
    return names;
}

/// The sample's node with that relative path.
std::int32_t at(const Snapshot& s, std::string_view path) {
    // A missing path fails the test without ending it, so the root's index stands in rather than
    // an empty optional being read.
    const auto node = s.node(path);
    EXPECT_TRUE(node) << path;
    return node.value_or(0);
}

// Parents and ownCreationDays are not compared here: both hold node indices, which shift once an
// earlier node is dropped.
void expectUnchanged(const Snapshot& result, std::int32_t node, const Snapshot& input, std::int32_t old) {
    const auto n = static_cast<std::size_t>(node), o = static_cast<std::size_t>(old);
    EXPECT_EQ(result.name(node), input.name(old));
    EXPECT_EQ(result.kinds()[n], input.kinds()[o]);
    EXPECT_EQ(result.flags()[n], input.flags()[o]);
    EXPECT_EQ(result.allocated()[n], input.allocated()[o]);
    EXPECT_EQ(result.preciseAllocated()[n], input.preciseAllocated()[o]);
    EXPECT_EQ(result.logical()[n], input.logical()[o]);
    EXPECT_EQ(result.hidden()[n], input.hidden()[o]);
    EXPECT_EQ(result.lastChangeDays()[n], input.lastChangeDays()[o]);
    EXPECT_EQ(result.oldestItemDays()[n], input.oldestItemDays()[o]);
    EXPECT_EQ(result.timestamps()[n], input.timestamps()[o]);
    EXPECT_TRUE(std::ranges::equal(result.restContent().parts(node), input.restContent().parts(old)));
}

// Sizes are not checked here, because they depend on which children stayed. Like expectUnchanged,
// this needs a snapshot with colours, as it indexes timestamps, which is empty without them.
void expectPartial(const Snapshot& result, std::int32_t node, const Snapshot& input, std::int32_t old) {
    const auto n = static_cast<std::size_t>(node), o = static_cast<std::size_t>(old);
    EXPECT_EQ(result.name(node), input.name(old));
    EXPECT_EQ(result.kinds()[n], input.kinds()[o]);
    // 20 is 4 + 16 and replaces the input's flags, whatever they were.
    EXPECT_EQ(result.flags()[n], NodeFlags{20});
    EXPECT_TRUE(result.isUncertain(node));
    EXPECT_EQ(result.hidden()[n], input.hidden()[o]);
    EXPECT_EQ(result.lastChangeDays()[n], kNone);
    EXPECT_EQ(result.oldestItemDays()[n], kNone);
    EXPECT_EQ(result.timestamps()[n], Snapshot::Timestamps{});
    EXPECT_TRUE(result.restContent().parts(node).empty());
}

TEST(SnapshotRestriction, OwnRootsOrNoNodesLeaveTheSnapshotAsItIs) {
    const Snapshot s = sample({.coverage = {"Users", "opt"}});
    EXPECT_EQ(s.restricted({"Users", "opt"}), s);
    // With no nodes there is nothing to cut, so the snapshot comes back with its own coverage "x",
    // not the requested "y".
    const Snapshot empty = make({}, {.coverage = {"x"}});
    EXPECT_EQ(empty.restricted({"y"}), empty);
}

TEST(SnapshotRestriction, KeepsTheCoveredFolderAndMakesItsAncestorsPartial) {
    const Snapshot s = sample();
    const Snapshot r = s.restricted({"Users/ann"});
    EXPECT_EQ(namesOf(r), (std::vector<std::string>{"Disk", "Users", "ann", "Library", "Caches",
                                                    "Photos Library.photoslibrary", "Unreadable"}));
    // The dropped nodes all come after index 6 in the sample, so old and new indices agree here:
    // ann stays 2, and its children 3, 5 and 6 still name it as parent.
    EXPECT_EQ(r.parents(), (std::vector<std::int32_t>{-1, 0, 1, 2, 3, 2, 2}));
    expectPartial(r, 0, s, 0);
    expectPartial(r, 1, s, 1);
    for (std::int32_t i = 2; i < 7; ++i) expectUnchanged(r, i, s, i);
    // Users keeps only ann and Disk keeps only Users, so ann's size climbs unchanged through both.
    const std::int64_t ann = s.allocated()[2];
    EXPECT_EQ(r.allocated()[0], ann);
    EXPECT_EQ(r.allocated()[1], ann);
    EXPECT_EQ(r.preciseAllocated()[0], s.preciseAllocated()[2]);
    EXPECT_EQ(r.logical()[1], s.logical()[2]);
    EXPECT_EQ(r.ownCreationDays(), (std::map<std::int32_t, std::int32_t>{{5, 4'990}, {6, 3'000}}));
    EXPECT_EQ(r.coverage().roots, std::vector<std::string>{"Users/ann"});
    EXPECT_EQ(r.rootPath(), s.rootPath());
    EXPECT_EQ(r.date(), s.date());
    EXPECT_EQ(r.volume(), s.volume());
    EXPECT_EQ(r.threshold(), s.threshold());
}

TEST(SnapshotRestriction, PartialNodesCountOnlyTheirKeptChildren) {
    const Snapshot s = sample();
    // "Users/Café" is covered by its own bytes (its composed spelling is another name and covers nothing);
    // "opt/tab\tname" through a partial "opt".
    const Snapshot r = s.restricted({"Users/Cafe\xCC\x81", "Users/Caf\xC3\xA9/x", "opt/tab\tname", "Users/nobody"});
    EXPECT_EQ(namesOf(r), (std::vector<std::string>{"Disk", "Users", "Cafe\xCC\x81", "opt", "tab\tname"}));
    expectPartial(r, 3, s, at(s, "opt"));
    expectUnchanged(r, 4, s, at(s, "opt/tab\tname"));
    // Users (1) now counts only input node 7 and opt (3) only input node 9. Disk adds those two
    // partial sums, so children have to be summed before their parents.
    EXPECT_EQ(r.allocated()[3], s.allocated()[9]);
    EXPECT_EQ(r.allocated()[1], s.allocated()[7]);
    EXPECT_EQ(r.allocated()[0], s.allocated()[7] + s.allocated()[9]);
    EXPECT_EQ(r.logical()[0], s.logical()[7] + s.logical()[9]);
}

TEST(SnapshotRestriction, APartialNodeWithoutKeptChildrenIsZero) {
    const Snapshot s = sample();
    // The root lies below Caches but has no node of its own. Caches therefore has no kept child,
    // and its 0 passes up through every ancestor.
    const Snapshot r = s.restricted({"Users/ann/Library/Caches/small"});
    EXPECT_EQ(namesOf(r), (std::vector<std::string>{"Disk", "Users", "ann", "Library", "Caches"}));
    for (std::int32_t i = 0; i < r.nodeCount(); ++i) {
        EXPECT_EQ(r.allocated()[static_cast<std::size_t>(i)], 0);
        EXPECT_EQ(r.flags()[static_cast<std::size_t>(i)], NodeFlags{20});
    }
    // Hidden bits stay what they were.
    EXPECT_EQ(r.hidden(), (std::vector<bool>{false, false, false, true, true}));
}

TEST(SnapshotRestriction, TheEmptyRootKeepsEverything) {
    const Snapshot s = sample({.coverage = {"Users"}});
    // An empty path names the snapshot's root, so all nodes are covered and only the coverage
    // changes. An empty list means the opposite: nothing is covered.
    const Snapshot r = s.restricted({""});
    Snapshot::Fields expected = s.fields();
    expected.coverage = ScanCoverage::defaultCoverage();
    EXPECT_EQ(r.fields(), expected);
}

TEST(SnapshotRestriction, NoRootsLeaveOnlyAPartialRoot) {
    const Snapshot s = sample();
    const Snapshot r = s.restricted({});
    // The root stays although nothing covers it. The check is fatal because the lines below rely
    // on that single node.
    ASSERT_EQ(r.nodeCount(), 1);
    expectPartial(r, 0, s, 0);
    EXPECT_EQ(r.allocated()[0], 0);
    EXPECT_EQ(r.preciseAllocated()[0], 0);
    EXPECT_TRUE(r.coverage().roots.empty());
}

TEST(SnapshotRestriction, CoverageIsTheListAsGiven) {
    // Unsorted and with a repeat, so sorting or dropping duplicates would show.
    const std::vector<std::string> roots{"opt", "Users/ann", "opt"};
    EXPECT_EQ(sample().restricted(roots).coverage().roots, roots);
}

TEST(SnapshotRestriction, WithoutColoursOrTimestamps) {
    const Snapshot s = sample({.colors = false});
    const Snapshot r = s.restricted({"Users/ann/Library"});
    // Disk, Users, ann, Library and Caches. The cut must not index the empty colour columns, yet
    // still sums the allocated sizes.
    EXPECT_EQ(r.nodeCount(), 5);
    EXPECT_TRUE(r.preciseAllocated().empty());
    EXPECT_TRUE(r.timestamps().empty());
    EXPECT_TRUE(r.ownCreationDays().empty());
    EXPECT_EQ(r.allocated()[0], s.allocated()[3]);
}

TEST(SnapshotRestriction, KeepsWhatTheCoverageCoversOrReachesAmongNamesThatShareBeginnings) {
    // Every folder of names that share beginnings ("a", "a b", "a.", "ab") two deep, cut down to generated
    // roots, against the coverage's own answers: a node stays when its parent stays and the coverage covers
    // or reaches its path.
    const std::vector<std::string> components{"a", "a b", "a.", "ab"};
    // A space and a dot sort before a slash, so "a b" and "a." fall between "a" and "a/ab" in byte
    // order. Matching by bare text beginnings, or expecting a folder's paths to follow it
    // directly, would pick wrong nodes.
    std::vector<Node> nodes{{.name = "r", .bytes = 100}};
    std::vector<std::string> paths{""};
    for (const auto& first : components) {
        nodes.push_back({.parent = 0, .name = first, .bytes = 10});
        paths.push_back(first);
        const auto parent = static_cast<std::int32_t>(nodes.size() - 1);
        for (const auto& second : components) {
            nodes.push_back({.parent = parent, .name = second, .bytes = 1});
            paths.push_back(first + "/" + second);
        }
    }
    const Snapshot s = make(nodes);
    // The fixed seed gives the same root lists on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> roots;
        const int count = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < count; ++k) {
            roots.push_back(components[random() % components.size()]);
            if (random() % 2 == 0) roots.back() += "/" + components[random() % components.size()];
        }
        roots = ScanCoverage::normalizedRoots(roots);
        const ScanCoverage coverage{roots};
        std::vector<std::string> expected{"r"};
        std::vector<bool> stays(nodes.size(), true);
        // Parents precede children in nodes, so the parent's answer is settled before it is read.
        // With the single root "a/ab", "a" is reached and "a/ab" covered, giving r, a, ab.
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            stays[i] = stays[static_cast<std::size_t>(nodes[i].parent)] &&
                       (coverage.covers(paths[i]) || coverage.reaches(paths[i]));
            if (stays[i]) expected.push_back(nodes[i].name);
        }
        EXPECT_EQ(namesOf(s.restricted(roots)), expected) << ::testing::PrintToString(roots);
    }
}

TEST(SnapshotRestriction, SumsSaturate) {
    // The largest multiple of 10'000'000 that fits, so rounding down to whole thresholds loses
    // nothing. It is only 4'775'807 below INT64_MAX, so adding a second one would overflow.
    constexpr std::int64_t big = INT64_MAX / 10'000'000 * 10'000'000;
    const Snapshot s = make({{.name = "r", .bytes = INT64_MAX},
                             {.parent = 0, .name = "a", .bytes = big, .logical = INT64_MAX},
                             {.parent = 0, .name = "b", .bytes = big, .logical = INT64_MAX}});
    const Snapshot r = s.restricted({"a", "b"});
    EXPECT_EQ(r.allocated()[0], INT64_MAX);
    EXPECT_EQ(r.preciseAllocated()[0], INT64_MAX);
    EXPECT_EQ(r.logical()[0], INT64_MAX);
}

}  // namespace
}  // namespace sablemere
