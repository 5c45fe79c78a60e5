/*
 * Checks how a finished scan tree becomes a Snapshot: which folders are kept and in what order,
 * how sizes are rounded, where days and hidden bits come from, and whether the encoded forms read
 * back. A test fills a Tree, which drives the real TreeBuilder, then calls finish() and hands the
 * result to snapshotOf. The snapshot's columns share one index, so entry i of names, parents and
 * sizes is the same folder, and the root is 0. The tests share constants alone and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere {
namespace {

// The sizes below are picked around this value: a folder of 10'000'000 bytes is kept and one of
// 9'999'999 is not.
constexpr std::int64_t kThreshold = Snapshot::defaultThreshold;
// 2024-01-01 20:00 UTC.
const Date kEvening = Date::fromUnixSeconds(1'704'139'200);
// 2024-01-02 12:53:20 UTC, later than the dates given to the items.
const Date kScanDate = Date::fromUnixSeconds(1'704'200'000);

/// A tree made by the real builder, with dates when asked.
class Tree {
public:
    explicit Tree(std::string_view rootName = "scan") : builder_(rootName, NodeKind::directory, std::nullopt) {
        // The root is not made through folder(), so it gets its dates here.
        builder_.setDetails(NodeID::root, kEvening, kEvening, false);
    }

    NodeID folder(NodeID parent, std::string_view name, NodeKind kind = NodeKind::directory,
                  std::optional<Date> created = kEvening) {
        // A folder is given no sizes of its own: what it holds comes from the files below it, and
        // it counts 0 without them.
        return builder_.append(parent, name, kind, std::nullopt, std::nullopt, std::nullopt, kEvening, created, false);
    }
    NodeID file(NodeID parent, std::string_view name, std::int64_t bytes, std::optional<Date> modified = kEvening) {
        // Both sizes are the same, so where a snapshot's logical and allocated values differ,
        // rounding is the cause. The one date serves as modified and created alike.
        return builder_.append(parent, name, NodeKind::file, bytes, bytes, std::nullopt, modified, modified, false);
    }
    void markUnread(NodeID node) { builder_.markContentsUnread(node); }

    // With `details` false the tree comes out without dates, although the nodes were appended with
    // them.
    std::shared_ptr<const ScanTree> finish(bool details = true) {
        return builder_.finish(FileURL::directory("/home/ann/scan/"), ScanCoverage::whole(), details);
    }

private:
    TreeBuilder builder_;
};

// Passes no content map, so ofScan makes its own from the tree.
Snapshot snapshotOf(const ScanTree& tree, std::int64_t threshold = kThreshold, const Calendar& calendar = Calendar::utc()) {
    return Snapshot::ofScan(tree, nullptr, threshold, kScanDate, VolumeCapacity{1'000'000'000'000, 400'000'000'000},
                            calendar);
}

// Names come in node order, so comparing them checks which folders were kept and their order at
// once.
std::vector<std::string> namesOf(const Snapshot& s) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < s.nodeCount(); ++i) names.emplace_back(s.name(i));
    return names;
}

TEST(SnapshotOfScan, KeepsFoldersAtOrAboveTheThresholdAndThoseOfUncertainSize) {
    Tree t;
    const NodeID pkg = t.folder(NodeID::root, "Tool.app", NodeKind::package);
    // Holds 15'000'000 bytes, above the threshold, yet gets no node: a package is kept as one item
    // and its inner folders are not listed.
    const NodeID inner = t.folder(pkg, "Contents");
    t.file(inner, "big.bin", 15'000'000);
    t.file(pkg, "icon.bin", 20'000'000);
    const NodeID big = t.folder(NodeID::root, "big");
    t.file(big, "data.bin", 12'300'045);
    t.file(t.folder(NodeID::root, "exact"), "data.bin", 10'000'000);
    t.file(t.folder(NodeID::root, "under"), "data.bin", 9'999'999);
    const NodeID unread = t.folder(NodeID::root, "unread");
    // Without this mark the folder would be dropped for its size of 0; its unknown contents are
    // what keep it.
    t.markUnread(unread);
    t.file(NodeID::root, "movie.mp4", 3'000'000);
    const auto tree = t.finish();

    const Snapshot s = snapshotOf(*tree);
    EXPECT_EQ(namesOf(s), (std::vector<std::string>{"scan", "Tool.app", "big", "exact", "unread"}));
    EXPECT_EQ(s.parents(), (std::vector<std::int32_t>{-1, 0, 0, 0, 0}));
    EXPECT_EQ(s.kinds()[1], NodeKind::package);
    // Sizes are rounded down to steps of 10'000'000 here: the package's 15'000'000 + 20'000'000
    // gives 30'000'000.
    EXPECT_EQ(s.allocated(), (std::vector<std::int64_t>{70'000'000, 30'000'000, 10'000'000, 10'000'000, 0}));
    // The finer column rounds down to steps of 100'000, so 12'300'045 gives 12'300'000. The root
    // stays exact and still counts what has no node: 35'000'000 + 12'300'045 + 10'000'000 +
    // 9'999'999 + 3'000'000 = 70'300'044.
    EXPECT_EQ(s.preciseAllocated(), (std::vector<std::int64_t>{70'300'044, 35'000'000, 12'300'000, 10'000'000, 0}));
    EXPECT_EQ(s.logical()[2], 12'300'045);
    EXPECT_EQ(s.total(), 70'000'000);
    EXPECT_TRUE(s.isUncertain(4));
    EXPECT_TRUE(s.isUncertain(0));  // the unread folder makes its ancestors lower bounds too
    const std::int32_t eveningDay = Calendar::utc().dayNumber(kEvening);
    // The package and the folder of size 0 keep their own creation day; the others don't.
    EXPECT_EQ(s.ownCreationDays(), (std::map<std::int32_t, std::int32_t>{{1, eveningDay}, {4, eveningDay}}));
    EXPECT_EQ(s.rootPath(), "/home/ann/scan");
    EXPECT_EQ(s.date(), kScanDate);
    EXPECT_EQ(s.volume(), (VolumeCapacity{1'000'000'000'000, 400'000'000'000}));
    EXPECT_EQ(s.coverage(), ScanCoverage::defaultCoverage());
    EXPECT_TRUE(s.hasColors());
    EXPECT_EQ(s.threshold(), kThreshold);
}

TEST(SnapshotOfScan, RootKeepsItsExactSize) {
    Tree t;
    // 12'300'045 bytes, the size that a folder below the root would show as 12'300'000 in the
    // precise column.
    t.file(NodeID::root, "data.bin", 123 * 100'000 + 45);
    const Snapshot s = snapshotOf(*t.finish());
    EXPECT_EQ(s.nodeCount(), 1);
    EXPECT_EQ(s.preciseAllocated()[0], 12'300'045);
    EXPECT_EQ(s.total(), 10'000'000);
}

TEST(SnapshotOfScan, ChildrenComeInTreeOrderAndPreorder) {
    Tree t;
    const NodeID a = t.folder(NodeID::root, "A");
    t.file(t.folder(a, "A1"), "f", 12'000'000);
    t.file(t.folder(a, "A2"), "f", 15'000'000);
    t.file(t.folder(NodeID::root, "B"), "f", 40'000'000);
    t.file(t.folder(NodeID::root, "C"), "f", 40'000'000);
    const Snapshot s = snapshotOf(*t.finish());
    // Siblings go from largest to smallest, and a folder's children follow it directly: B and C
    // hold 40'000'000 each, A holds 27'000'000, then come A2 with 15'000'000 and A1 with
    // 12'000'000.
    EXPECT_EQ(namesOf(s), (std::vector<std::string>{"scan", "B", "C", "A", "A2", "A1"}));
    EXPECT_EQ(s.parents(), (std::vector<std::int32_t>{-1, 0, 0, 0, 3, 3}));
    EXPECT_EQ(s.relativePath(5), "A/A1");
}

TEST(SnapshotOfScan, ThresholdZeroKeepsEveryFolderReachedThroughDirectories) {
    Tree t;
    const NodeID empty = t.folder(NodeID::root, "empty");
    t.folder(empty, "deeper");
    const NodeID pkg = t.folder(NodeID::root, "Tool.app", NodeKind::package);
    t.folder(pkg, "Contents");
    t.file(NodeID::root, "small", 10);
    const Snapshot s = snapshotOf(*t.finish(), 0);
    // Contents is left out even at threshold 0, since it lies inside a package. Tool.app and empty
    // both hold 0 bytes, and Tool.app comes first though it was added later, so the order of
    // adding does not settle ties.
    EXPECT_EQ(namesOf(s), (std::vector<std::string>{"scan", "Tool.app", "empty", "deeper"}));
    EXPECT_EQ(s.allocated()[0], 10);
    // Its current form can be written but does not read back: readers want a threshold of at least 1.
    const auto written = s.encode();
    ASSERT_TRUE(written.hasValue());
    EXPECT_EQ(Snapshot::decode(*written).error(), Snapshot::DecodingError::damaged());
}

TEST(SnapshotOfScan, TreeWithoutDatesGivesNoDaysNoTimestampsAndNoHiddenBits) {
    Tree t;
    t.file(t.folder(NodeID::root, ".hidden"), "f", 20'000'000);
    t.file(t.folder(NodeID::root, "empty"), "f", 10);
    const auto tree = t.finish(false);
    // A threshold of 1 keeps the folder of 10 bytes, which the default would drop.
    Snapshot s = snapshotOf(*tree, 1);
    ASSERT_EQ(s.nodeCount(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        const auto n = static_cast<std::size_t>(i);
        EXPECT_EQ(s.lastChangeDays()[n], kNoLocalDay);
        EXPECT_EQ(s.oldestItemDays()[n], kNoLocalDay);
        EXPECT_EQ(s.timestamps()[n], Snapshot::Timestamps{});
        EXPECT_FALSE(s.hidden()[n]);
    }
    EXPECT_TRUE(s.ownCreationDays().empty());
}

TEST(SnapshotOfScan, DatesHiddenBitsAndTimestampsComeFromTheTree) {
    Tree t;
    // folder() treats this one like the others, so its hidden bit can come only from the leading
    // dot of its name.
    const NodeID cache = t.folder(NodeID::root, ".cache");
    t.file(cache, "f", 20'000'000, kEvening.addingSeconds(-86'400 * 3));
    const auto tree = t.finish();
    const Snapshot utc = snapshotOf(*tree, kThreshold, Calendar::utc());
    const Snapshot tokyo = snapshotOf(*tree, kThreshold, Calendar::fixedOffset(9 * 3600));
    ASSERT_EQ(utc.nodeCount(), 2);
    EXPECT_TRUE(utc.hidden()[1]);
    EXPECT_FALSE(utc.hidden()[0]);
    const auto& modified = tree->modifiedSeconds();
    const NodeID cacheRow = tree->children(NodeID::root)[0];
    // Pairs a snapshot node with its row in the tree. The two numberings are separate, so .cache
    // is node 1 here but its row has to be looked up; the root is 0 in both.
    for (const auto& [node, row] : {std::pair<std::size_t, std::size_t>{0, 0}, {1, static_cast<std::size_t>(cacheRow.rawValue)}}) {
        const std::int32_t day = Calendar::utc().dayNumber(Date{static_cast<double>(modified[row])});
        EXPECT_EQ(utc.lastChangeDays()[node], day);
        // Every date here is at 20:00 UTC, already the next day nine hours east.
        EXPECT_EQ(tokyo.lastChangeDays()[node], day + 1);
    }
    // The file inside is dated three days before its folder, and the oldest day follows the file.
    EXPECT_EQ(utc.oldestItemDays()[1], Calendar::utc().dayNumber(kEvening) - 3);
    EXPECT_EQ(utc.timestamps()[1], (Snapshot::Timestamps{modified[static_cast<std::size_t>(cacheRow.rawValue)],
                                                         tree->oldestSeconds()[static_cast<std::size_t>(cacheRow.rawValue)],
                                                         tree->createdSeconds()[static_cast<std::size_t>(cacheRow.rawValue)]}));
    // The creation time is the folder's own, not the earlier one of the file inside.
    EXPECT_EQ(utc.timestamps()[1].created, referenceSecondsFrom(kEvening));
}

TEST(SnapshotOfScan, RestsHoldWhatNoKeptChildHoldsInWholeMegabytes) {
    Tree t;
    t.file(NodeID::root, "movie.mp4", 3'000'000);
    t.file(NodeID::root, "clip.mp4", 1'400'000);
    t.file(t.folder(NodeID::root, "Docs"), "a.pdf", 12'000'000);
    const auto tree = t.finish();
    const Snapshot s = snapshotOf(*tree);
    ASSERT_EQ(s.nodeCount(), 2);
    ASSERT_EQ(s.restContent().entryCount(), 2);
    // Adds up one mode at a time, because the modes divide the same bytes in different ways: the
    // root's 4'000'000 appear by content and again by modified date.
    const auto bytesOf = [&](std::int32_t node, RestMode mode) {
        std::int64_t total = 0;
        for (const RestPart& part : s.restContent().parts(node)) {
            EXPECT_EQ(part.bytes % 1'000'000, 0);
            EXPECT_GE(part.bytes, 1'000'000);
            if (part.mode == mode) total += part.bytes;
        }
        return total;
    };
    // 3'000'000 + 1'400'000 = 4'400'000 bytes of video, cut to whole megabytes. The 12'000'000 of
    // Docs are absent because Docs has a node that holds them.
    EXPECT_EQ(s.restContent().contentShares(0),
              (std::vector<ContentShare>{ContentShare{ContentCategory::video, 4'000'000}}));
    EXPECT_EQ(bytesOf(0, RestMode::modified), 4'000'000);
    EXPECT_EQ(s.restContent().contentShares(1),
              (std::vector<ContentShare>{ContentShare{ContentCategory::documents, 12'000'000}}));
    EXPECT_EQ(bytesOf(1, RestMode::created), 12'000'000);
    // A given content map gives the same snapshot as the one made inside.
    const ContentMap content(*tree);
    // Calls ofScan directly because snapshotOf cannot pass a map. The other arguments must match
    // those of snapshotOf, or the two snapshots would differ for another reason.
    EXPECT_EQ(Snapshot::ofScan(*tree, &content, kThreshold, kScanDate, VolumeCapacity{1'000'000'000'000, 400'000'000'000},
                               Calendar::utc()),
              s);
}

TEST(SnapshotOfScan, EncodedHoldsBothFormsThatReadBack) {
    Tree t;
    const NodeID a = t.folder(NodeID::root, "A");
    t.file(t.folder(a, "A1"), "f.mp4", 12'000'000);
    t.file(a, "g.pdf", 3'000'000);
    t.file(NodeID::root, "h.mp3", 2'000'000);
    const Snapshot s = snapshotOf(*t.finish());
    const auto encoded = Snapshot::Encoded::make(s);
    // Stops the test here on failure, since the lines below read through `encoded`.
    ASSERT_TRUE(encoded.hasValue());
    EXPECT_EQ(encoded->snapshot, s);
    const auto current = Snapshot::decode(encoded->current);
    const auto day = Snapshot::decode(encoded->day);
    ASSERT_TRUE(current.hasValue());
    ASSERT_TRUE(day.hasValue());
    EXPECT_EQ(*current, s);
    // The day form carries no colours and so cannot equal `s` as a whole; the columns it shares
    // with `s` are compared one by one.
    EXPECT_FALSE(day->hasColors());
    EXPECT_EQ(day->names(), s.names());
    EXPECT_EQ(day->parents(), s.parents());
    EXPECT_EQ(day->allocated(), s.allocated());
}

}  // namespace
}  // namespace sablemere
