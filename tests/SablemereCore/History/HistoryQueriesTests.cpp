/*
 * Checks what HistoryQueries answers about a place's past, using snapshots built in memory instead
 * of real scans. A test fills a FakeHistoryReader with a current snapshot and, as the question
 * needs, an earlier one, stored ones or volume measurements, then compares the query's result with
 * sizes worked out by hand. A field left unset stands for history that does not exist, which is
 * how the empty answers are reached. Dates are offsets from one fixed kNow, so results do not
 * depend on the clock. Closing the reading budget affects the whole process, so the tests that do
 * it work in a child process and report through its exit code.
 */
#include "SablemereCore/History/HistoryQueries.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/FakeHistoryReader.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

namespace sablemere {
namespace {

using namespace analysisfixture;

// Seconds in a day, as a double, so it can be negated and multiplied before it goes to
// addingSeconds.
constexpr double kDay = 86'400;
const Date kNow = Date::fromUnixSeconds(1'741'356'000);  // 2025-03-07 14:00 UTC
// The path is relative to the volume and two levels deep on purpose: a source for the whole volume
// contains it, while a sibling such as "home/bob" does not. The size history tests need both
// cases.
const HistorySource kPlace{"VOLUME", "home/ann"};

/// "c" and the number, built without the string concatenation that GCC 12 misreads in Release.
std::string child(int i) {
    std::string name = "c";
    name += std::to_string(i);
    return name;
}

// Keeps the order of the changes, so comparing the result with a list checks the sorting as well
// as the names.
std::vector<std::string> paths(const std::vector<SnapshotChange>& changes) {
    std::vector<std::string> result;
    for (const auto& change : changes) result.push_back(change.relativePath);
    return result;
}

/// A folder with eight children; child i grew by i + 1 MB (the largest first in the comparison's order).
FakeHistoryReader eightChildrenGrew() {
    // The item with the empty path is the place itself. It grows by 100 MB, more than its children
    // together, so that a part of the growth is left for the rest.
    std::vector<Item> before{{"", 100 * MB}};
    std::vector<Item> after{{"", 200 * MB}};
    for (int i = 0; i < 8; ++i) {
        // All children start equal, so only the growth decides their order: c0 goes from 5 to 6
        // MB, c7 from 5 to 13 MB.
        before.push_back({child(i), 5 * MB});
        after.push_back({child(i), (6 + i) * MB});
    }
    FakeHistoryReader history;
    history.current = snapshot(after, at(kNow));
    history.earlier = snapshot(before, at(kNow.addingSeconds(-kDay)));
    return history;
}

// Starts from an empty reader and adds one thing at a time, so the steps build on each other and
// their order matters.
TEST(HistoryQueriesChanges, AbsentWithoutTwoSnapshotsInOrder) {
    FakeHistoryReader history;
    EXPECT_FALSE(HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5));
    history.current = snapshot({{"", 10}}, at(kNow));
    EXPECT_FALSE(HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5));
    // Two snapshots of the same moment make no pair: the earlier one must be strictly older.
    history.earlier = snapshot({{"", 10}}, at(kNow));
    EXPECT_FALSE(HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5));
    history.earlier = snapshot({{"", 10}}, at(kNow.addingSeconds(60)));
    EXPECT_FALSE(HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5));
    // One minute is enough, and the sizes are equal here, so an answer is given even when nothing
    // changed. Absence means a missing or misordered pair, not a lack of differences.
    history.earlier = snapshot({{"", 10}}, at(kNow.addingSeconds(-60)));
    EXPECT_TRUE(HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5));
    // The reader notes the periods it is asked for. This shows that the caller's period reaches it
    // unchanged.
    EXPECT_EQ(history.periodsAsked.back(), HistoryPeriod::week);
}

TEST(HistoryQueriesChanges, LimitCutsTheListButNotTheRest) {
    const FakeHistoryReader history = eightChildrenGrew();
    const auto changes = HistoryQueries::changes(kPlace, HistoryPeriod::yesterday, history, 5);
    ASSERT_TRUE(changes);
    // The limit keeps the children that grew the most, from 8 MB for c7 down to 4 MB for c3, and
    // drops c2, c1 and c0.
    EXPECT_EQ(paths(changes->inside), (std::vector<std::string>{"c7", "c6", "c5", "c4", "c3"}));
    // Eight children less the five listed. The dropped ones are counted here and not added to the
    // rest, so the two figures must not be mixed.
    EXPECT_EQ(changes->moreInside, 3);
    // 100 MB of growth, of which the children hold 1 + 2 + ... + 8 = 36 MB.
    EXPECT_EQ(changes->rest, 64 * MB);
    // The totals describe the whole place and come from its root item, so the limit has no effect
    // on them.
    EXPECT_EQ(changes->change.bytes, 100 * MB);
    EXPECT_EQ(changes->sizeBefore, 100 * MB);
    EXPECT_EQ(changes->sizeAfter, 200 * MB);
    EXPECT_EQ(changes->from, kNow.addingSeconds(-kDay));
    EXPECT_EQ(changes->to, kNow);
    EXPECT_EQ(changes->grewMost.size(), 5u);

    // A limit of zero still gives an answer: both lists are empty, all eight children are counted
    // as more, and the rest stays at 64 MB.
    const auto none = HistoryQueries::changes(kPlace, HistoryPeriod::yesterday, history, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->inside.empty());
    EXPECT_TRUE(none->grewMost.empty());
    EXPECT_EQ(none->moreInside, 8);
    EXPECT_EQ(none->rest, 64 * MB);

    // A limit above the number of children lists them all and leaves nothing to count as more.
    const auto all = HistoryQueries::changes(kPlace, HistoryPeriod::yesterday, history, 25);
    EXPECT_EQ(all->inside.size(), 8u);
    EXPECT_EQ(all->moreInside, 0);
}

// Twelve children grow by 10 MB each, two more than the list may hold. The length is the smaller
// of the caller's limit and ten: 25 gives 10, and 3 gives 3.
TEST(HistoryQueriesChanges, GrewMostHoldsAtMostTenPlaces) {
    std::vector<Item> before{{"", 100 * MB}};
    std::vector<Item> after{{"", 300 * MB}};
    for (int i = 0; i < 12; ++i) {
        before.push_back({child(i), 5 * MB});
        after.push_back({child(i), 15 * MB});
    }
    FakeHistoryReader history;
    history.current = snapshot(after, at(kNow));
    history.earlier = snapshot(before, at(kNow.addingSeconds(-kDay)));
    EXPECT_EQ(HistoryQueries::changes(kPlace, HistoryPeriod::all, history, 25)->grewMost.size(), 10u);
    EXPECT_EQ(HistoryQueries::changes(kPlace, HistoryPeriod::all, history, 3)->grewMost.size(), 3u);
}

// "Locked" held 200 bytes and then could not be read, so the fall of the place from 300 to 100 may
// be no real change. The folder is named apart, the total is marked uncertain, and the split by
// type is left empty, since it would show the unread bytes as a loss.
TEST(HistoryQueriesChanges, APlaceReadByOneScanIsListedAndLeavesTheTypesOut) {
    FakeHistoryReader history;
    history.earlier = snapshot({{"", 300}, {"Locked", 200}}, at(kNow.addingSeconds(-kDay)));
    history.current = snapshot({{"", 100, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                {"Locked", 0, NodeKind::directory, NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread}},
                               at(kNow));
    const auto changes = HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->readByOneScan.size(), 1u);
    EXPECT_EQ(changes->readByOneScan[0].relativePath, "Locked");
    EXPECT_TRUE(changes->byType.empty());
    EXPECT_TRUE(changes->change.isUncertain);
}

// One share of the bytes a folder holds outside its listed children, tagged with its category. In
// the snapshots below, these shares and the children's sizes should add up to the folder's size,
// as in 14 + 18 + 30 = 62 MB.
RestPart content(ContentCategory category, std::int64_t bytes) {
    return RestPart{RestMode::content, rawValue(category), bytes};
}

// Both sides are rounded down before they are compared. Documents go from 4 to 14 MB and show as 0
// to 10, while music goes from 12 to 18 MB, is 10 on both sides and drops out. Video is new, with
// 30 MB, and comes first as the largest change.
TEST(HistoryQueriesChanges, ContentTypesRoundDownToTenMegabytes) {
    using enum ContentCategory;
    FakeHistoryReader history;
    history.earlier = snapshot({{"", 16 * MB, NodeKind::directory, {}, {content(documents, 4 * MB), content(music, 12 * MB)}}},
                               at(kNow.addingSeconds(-kDay)));
    history.current = snapshot({{"", 62 * MB, NodeKind::directory, {}, {content(documents, 14 * MB), content(music, 18 * MB)}},
                                {"Videos", 30 * MB, NodeKind::directory, {}, {content(video, 30 * MB)}}},
                               at(kNow));
    const auto changes = HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->byType, (std::vector<HistoryQueries::TypeChange>{{video, 0, 30 * MB}, {documents, 0, 10 * MB}}));
    // The breakdown can be declined by the caller. The snapshots are the same, so the empty list
    // comes from the argument alone.
    EXPECT_TRUE(HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5, HistoryQueries::TypeBreakdown::skip)
                    ->byType.empty());
}

/// In a process of its own, since the process's reading budget closes once: the breakdown asked on a worker after
/// the close, and on the main thread, whose work the quit still needs.
[[noreturn]] void breakdownsAfterTheClose() {
    using enum ContentCategory;
    FakeHistoryReader history;
    history.earlier = snapshot({{"", 20 * MB, NodeKind::directory, {}, {content(documents, 20 * MB)}}},
                               at(kNow.addingSeconds(-kDay)));
    history.current = snapshot({{"", 60 * MB, NodeKind::directory, {}, {content(documents, 60 * MB)}}}, at(kNow));
    // Must come before both queries, as the cases differ only in the thread that asks once the
    // budget is closed.
    SnapshotReadingBudget::process().close();
    std::optional<HistoryQueries::Changes> onWorker;
    // Joined at once, so the worker has finished writing onWorker before it is read below.
    std::thread([&] { onWorker = HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5); }).join();
    const auto onMain = HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5);
    // The worker must still get the comparison itself; only its split by type is given up. Each
    // failure has its own exit code, which tells the parent which half went wrong.
    if (!onWorker || !onWorker->byType.empty()) std::_Exit(2);
    const std::vector<HistoryQueries::TypeChange> grown{{documents, 20 * MB, 60 * MB}};
    if (!onMain || onMain->byType != grown) std::_Exit(3);
    // _Exit ends the child without running destructors or exit handlers, so the child never
    // returns into the test framework.
    std::_Exit(0);
}

TEST(HistoryQueriesChanges, AWorkersBreakdownEndsOnceTheQuitClosesTheBudget) {
    // In this style the child runs the test program afresh instead of going on from a fork, which
    // suits code that starts threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(breakdownsAfterTheClose(), ::testing::ExitedWithCode(0), "");
}

// The earlier scan covered only "Projects". The 500 MB in "Movies" may have been there all along,
// so they are not reported as video growth; only developer content, from 20 to 40 MB, was read on
// both sides.
TEST(HistoryQueriesChanges, ContentTypesCountOnlyWhatBothScansRead) {
    using enum ContentCategory;
    Options projects;
    projects.coverage = {"Projects"};
    FakeHistoryReader history;
    history.earlier = snapshot({{"", 20 * MB}, {"Projects", 20 * MB, NodeKind::directory, {}, {content(developer, 20 * MB)}}},
                               at(kNow.addingSeconds(-kDay), projects));
    history.current = snapshot({{"", 540 * MB},
                                {"Movies", 500 * MB, NodeKind::directory, {}, {content(video, 500 * MB)}},
                                {"Projects", 40 * MB, NodeKind::directory, {}, {content(developer, 40 * MB)}}},
                               at(kNow));
    EXPECT_EQ(HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5)->byType,
              (std::vector<HistoryQueries::TypeChange>{{developer, 20 * MB, 40 * MB}}));
}

TEST(HistoryQueriesContentTypes, LargestFoldersOfEachCategory) {
    using enum ContentCategory;
    FakeHistoryReader history;
    // With no current snapshot there is nothing to split, so the answer is absent and not an empty
    // list.
    EXPECT_FALSE(HistoryQueries::contentTypes(kPlace, history, 5));
    // "dev" is mostly developer content and holds a cache folder.
    history.current = snapshot({{"", 80 * GB, NodeKind::directory, {}, {content(other, 78'940 * MB)}},
                                {"dev", 1000 * MB, NodeKind::directory, {}, {content(developer, 600 * MB)}},
                                {"dev/cache", 400 * MB, NodeKind::directory, {}, {content(caches, 400 * MB)}},
                                {"small", 60 * MB, NodeKind::directory, {}, {content(caches, 60 * MB)}}},
                               at(kNow));
    const auto types = HistoryQueries::contentTypes(kPlace, history, 5);
    ASSERT_TRUE(types);
    EXPECT_EQ(types->date, kNow);
    EXPECT_EQ(types->total, 80 * GB);
    using Folder = HistoryQueries::ContentTypes::Folder;
    using Entry = HistoryQueries::ContentTypes::Entry;
    // Entries run from the largest category down. A folder is listed with its bytes of that
    // category, not its full size: "dev" takes 1000 MB but counts 600 for developer, as the 400 MB
    // of its cache folder belong to caches, where 400 + 60 = 460. Folder paths come back absolute,
    // under the root "/data".
    EXPECT_EQ(types->entries,
              (std::vector<Entry>{{other, 78'940 * MB, {}},
                                  {developer, 600 * MB, {Folder{"/data/dev", 600 * MB}}},
                                  {caches, 460 * MB, {Folder{"/data/dev/cache", 400 * MB}, Folder{"/data/small", 60 * MB}}}}));

    // The limit applies to the folders within a category, not to the categories: caches keep their
    // third place and name only the larger folder.
    const auto limited = HistoryQueries::contentTypes(kPlace, history, 1);
    EXPECT_EQ(limited->entries[2].largestFolders, (std::vector<Folder>{{"/data/dev/cache", 400 * MB}}));
    const auto unnamed = HistoryQueries::contentTypes(kPlace, history, 0);
    for (const auto& entry : unnamed->entries) {
        EXPECT_TRUE(entry.largestFolders.empty());
    }
}

TEST(HistoryQueriesContentTypes, TheSmallestFolderNamedGrowsWithLargePlaces) {
    using enum ContentCategory;
    FakeHistoryReader history;
    // At 1 TB the smallest folder worth naming is 500 MB; at 80 GB it is 50 MB.
    history.current = snapshot({{"", 1000 * GB, NodeKind::directory, {}, {content(other, 999'400 * MB)}},
                                {"a", 499 * MB, NodeKind::directory, {}, {content(caches, 499 * MB)}},
                                {"b", 101 * MB, NodeKind::directory, {}, {content(caches, 101 * MB)}}},
                               at(kNow));
    // Caches hold 499 + 101 = 600 MB, which puts them second after other. The larger folder misses
    // the 500 MB mark by one, so the category stays without a named folder.
    EXPECT_TRUE(HistoryQueries::contentTypes(kPlace, history, 5)->entries[1].largestFolders.empty());
    history.current = snapshot({{"", 80 * GB, NodeKind::directory, {}, {content(other, 79'400 * MB)}},
                                {"a", 499 * MB, NodeKind::directory, {}, {content(caches, 499 * MB)}},
                                {"b", 101 * MB, NodeKind::directory, {}, {content(caches, 101 * MB)}}},
                               at(kNow));
    // The same two folders in a smaller place: both 499 and 101 MB pass the 50 MB mark.
    EXPECT_EQ(HistoryQueries::contentTypes(kPlace, history, 5)->entries[1].largestFolders.size(), 2u);
}

/// In a process of its own, as above: the content types asked on a worker after the close, whose rebuild of the
/// tree is the first step to look, and on the main thread, whose rebuild of seventy thousand folders shares its
/// work out to threads of its own and still gives the answer asked for before the close.
[[noreturn]] void contentTypesAfterTheClose() {
    using enum ContentCategory;
    // The sizes add up at the top: 10 GB of documents in the place itself and 70 groups of 1 GB
    // make 80 GB.
    std::vector<Item> items{{"", 80 * GB, NodeKind::directory, {}, {content(documents, 10 * GB)}}};
    for (int group = 0; group < 70; ++group) {
        items.push_back({child(group), GB, NodeKind::directory, {}, {content(video, 10 * MB)}});
        for (int folder = 0; folder < 1000; ++folder) items.push_back({child(group) + "/" + child(folder), MB});
    }
    FakeHistoryReader history;
    history.current = snapshot(items, at(kNow));
    // Asked before the close, to serve as the expected value for the main thread's answer.
    const auto before = HistoryQueries::contentTypes(kPlace, history, 5);
    SnapshotReadingBudget::process().close();
    std::optional<HistoryQueries::ContentTypes> onWorker;
    std::thread([&] { onWorker = HistoryQueries::contentTypes(kPlace, history, 5); }).join();
    const auto onMain = HistoryQueries::contentTypes(kPlace, history, 5);
    // Without this check, two absent or empty answers would compare equal below and prove nothing.
    if (!before || before->entries.empty()) std::_Exit(2);
    // Unlike the changes, which only lose their split by type, this answer needs the tree, so the
    // worker gets none at all.
    if (onWorker) std::_Exit(3);
    if (onMain != before) std::_Exit(4);
    std::_Exit(0);
}

TEST(HistoryQueriesContentTypes, AWorkersAnswerEndsWithoutATreeOnceTheQuitClosesTheBudget) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(contentTypesAfterTheClose(), ::testing::ExitedWithCode(0), "");
}

// Pins the spelling and the order of the keys as kAllContentCategories lists them; a renamed,
// added or moved category fails here.
TEST(HistoryQueriesChanges, ContentCategoryKeys) {
    std::vector<std::string_view> keys;
    for (const ContentCategory category : kAllContentCategories) keys.push_back(jsonKey(category));
    EXPECT_EQ(keys, (std::vector<std::string_view>{"video", "photos_and_design", "music_and_audio", "documents",
                                                    "apps_and_games", "developer", "ai_and_agents", "virtual_machines",
                                                    "archives_and_backups", "caches", "logs", "system", "other"}));
}

TEST(HistoryQueriesSizeHistory, EmptyWithoutACurrentSnapshotAndOnePointWithoutOlderOnes) {
    FakeHistoryReader history;
    EXPECT_TRUE(HistoryQueries::sizeHistory(kPlace, history).empty());
    history.current = snapshot({{"", 40 * MB}}, at(kNow));
    EXPECT_EQ(HistoryQueries::sizeHistory(kPlace, history), (std::vector{HistoryQueries::SizePoint{kNow, 40 * MB, false}}));
}

TEST(HistoryQueriesSizeHistory, PastSizesAreTheCurrentSizeMinusTheMeasuredChange) {
    Options disk;
    disk.threshold = 10 * MB;
    const Date d1 = kNow.addingSeconds(-3 * kDay);
    const Date d2 = kNow.addingSeconds(-2 * kDay);
    const Date d3 = kNow.addingSeconds(-1 * kDay);
    FakeHistoryReader history;
    history.current = snapshot({{"", 95 * MB}, {"Projects", 95 * MB}}, at(kNow, disk));
    const HistorySource wholeDisk{"VOLUME", ""};
    const HistorySource home{"VOLUME", "home/ann"};
    // The folder's size as seen from a scan of the whole disk, where it sits two levels down and
    // has to be found by its path.
    const auto diskSnapshot = [&](Date date, std::int64_t ann) {
        return snapshot({{"", 900 * MB}, {"home", 800 * MB}, {"home/ann", ann}, {"home/ann/Projects", ann}}, at(date, disk));
    };
    // Two entries must leave no trace: the one stored at kNow, whose 1 MB would contradict the
    // current snapshot, and the disk's last one, which has no "home/ann" to measure.
    history.stored = {
        {home,
         {{entry(11, d2), snapshot({{"", 72 * MB}, {"Projects", 72 * MB}}, at(d2, disk))},
          {entry(12, d3), std::nullopt},
          {entry(13, kNow), snapshot({{"", 1 * MB}}, at(kNow, disk))}}},
        {wholeDisk,
         {{entry(1, d1), diskSnapshot(d1, 10 * MB)},
          {entry(2, d2), diskSnapshot(d2, 10 * MB)},
          {entry(3, d3), diskSnapshot(d3, 50 * MB)},
          {entry(4, d3.addingSeconds(60)), snapshot({{"", 900 * MB}, {"home", 800 * MB}}, at(d3.addingSeconds(60), disk))}}},
    };
    // d2 comes from the folder's own source, met first; d3's file in it cannot be read, so the disk's counts.
    // The current size of 95 MB compares as 90 MB: past sizes move in whole thresholds.
    EXPECT_EQ(HistoryQueries::sizeHistory(kPlace, history),
              (std::vector<HistoryQueries::SizePoint>{{d1, 15 * MB}, {d2, 75 * MB}, {d3, 55 * MB}, {kNow, 95 * MB}}));
}

// Snapshots made before the folders' own blocks were counted, read back from their files as the store reads
// them, compare with later ones as they were kept, and both answers say which sizes leave the blocks out:
// `changes` of every pair, `history` of each past size.
TEST(HistoryQueries, SnapshotsFromBeforeFolderBlocksWereCountedAreSaidToLeaveThemOut) {
    Options before;
    before.threshold = 10 * MB;
    before.colors = true;
    Options since = before;
    since.countsFolderBlocks = true;
    // Going through encode and decode makes the flag about folder blocks come from the stored form
    // and not from the options in memory.
    const auto stored = [](const Snapshot& made) { return Snapshot::decode(made.encode().value()).value(); };
    const Date d1 = kNow.addingSeconds(-2 * kDay);
    const Date d2 = kNow.addingSeconds(-kDay);
    // 20 MB of folders' own blocks appear with the change, as growth no file took.
    const auto old = stored(snapshot({{"", 100 * MB}, {"Projects", 60 * MB}}, at(d1, before)));
    const auto counted = stored(snapshot({{"", 120 * MB}, {"Projects", 70 * MB}}, at(d2, since)));
    const auto now = stored(snapshot({{"", 120 * MB}, {"Projects", 70 * MB}}, at(kNow, since)));
    // The cases below mean nothing unless the flag survived the round trip, so this stops the test
    // early.
    ASSERT_FALSE(old.countsFolderBlocks());
    ASSERT_TRUE(counted.countsFolderBlocks());

    struct Case {
        const Snapshot* earlier;
        const Snapshot* current;
        bool mixed;
    };
    // The same sizes and date as "now" but without the blocks, so the third case shows that two
    // old snapshots agree with each other.
    const auto oldNow = stored(snapshot({{"", 120 * MB}, {"Projects", 70 * MB}}, at(kNow, before)));
    for (const Case& c : {Case{&old, &now, true}, Case{&counted, &now, false}, Case{&old, &oldNow, false}}) {
        FakeHistoryReader history;
        history.current = *c.current;
        history.earlier = *c.earlier;
        const auto changes = HistoryQueries::changes(kPlace, HistoryPeriod::week, history, 5);
        ASSERT_TRUE(changes);
        EXPECT_EQ(changes->countsFolderBlocksInOneOnly, c.mixed);
        const SnapshotComparison comparison(*history.earlier, *history.current);
        EXPECT_EQ(comparison.countsFolderBlocksInOneOnly(), c.mixed);
        // Swapping the two sides must not change the answer: the flag says that they differ, not
        // which one counts the blocks.
        EXPECT_EQ(SnapshotComparison(*history.current, *history.earlier).countsFolderBlocksInOneOnly(), c.mixed);
    }

    FakeHistoryReader history;
    history.current = now;
    history.stored = {{kPlace, {{entry(1, d1), old}, {entry(2, d2), counted}}}};
    const auto points = HistoryQueries::sizeHistory(kPlace, history);
    ASSERT_EQ(points.size(), 3u);
    // The kept size is not corrected for the blocks: 120 - (120 - 100) = 100 MB, and only the flag
    // on the point tells of the difference.
    EXPECT_EQ(points[0].bytes, 100 * MB);
    EXPECT_TRUE(points[0].countsFolderBlocksInOneOnly);
    EXPECT_EQ(points[1].bytes, 120 * MB);
    EXPECT_FALSE(points[1].countsFolderBlocksInOneOnly);
    EXPECT_FALSE(points[2].countsFolderBlocksInOneOnly);
}

TEST(HistoryQueriesSizeHistory, AFolderBelowTheThresholdScannedAloneKeepsItsSizeAsRead) {
    // Its own snapshot keeps the folder whatever its size; read back from its files, the root's rounded size
    // is 0 B, while the current form keeps it to the byte.
    Options folder;
    folder.threshold = 10 * MB;
    folder.colors = true;
    const auto readBack = [](const Snapshot& made, bool colors) { return Snapshot::decode(made.encode(colors).value()).value(); };
    const Date before = kNow.addingSeconds(-kDay);
    const Snapshot current = readBack(snapshot({{"", 3'400'000}}, at(kNow, folder)), true);
    // A precondition: the rounded total has lost the size, so the 3'400'000 expected below can
    // only come from the value kept as read.
    ASSERT_EQ(current.total(), 0);
    FakeHistoryReader history;
    history.current = current;
    history.stored = {{kPlace, {{entry(1, before), readBack(snapshot({{"", 2'100'000}}, at(before, folder)), false)}}}};
    // The earlier size is the current one less a change measured in whole thresholds: none here.
    EXPECT_EQ(HistoryQueries::sizeHistory(kPlace, history),
              (std::vector<HistoryQueries::SizePoint>{{before, 3'400'000}, {kNow, 3'400'000}}));
}

TEST(HistoryQueriesSizeHistory, SourcesOutsideThePlaceAreSkippedAndOnlyTheCommonCoverageCounts) {
    Options projects;
    projects.coverage = {"Projects"};
    const Date d1 = kNow.addingSeconds(-kDay);
    FakeHistoryReader history;
    history.current = snapshot({{"", 30}, {"Music", 30}}, at(kNow));
    history.stored = {
        {HistorySource{"VOLUME", "home/bob"}, {{entry(1, d1), snapshot({{"", 5}}, at(d1))}}},
        {HistorySource{"VOLUME", "home/ann"}, {{entry(2, d1), snapshot({{"", 5}, {"Projects", 5}}, at(d1, projects))}}},
    };
    // The earlier scan read only Projects, which the current one does not hold: 5 bytes less than before,
    // and the earlier point a lower bound, as that scan did not read the whole place.
    EXPECT_EQ(HistoryQueries::sizeHistory(kPlace, history),
              (std::vector<HistoryQueries::SizePoint>{{d1, 35, true}, {kNow, 30, false}}));
}

TEST(HistoryQueriesDiskHistory, TheLastReadingOfEachDay) {
    // The available bytes double as a label, so an expected value such as 5 names the reading that
    // was picked.
    const auto reading = [](double hours, std::int64_t available) {
        return VolumeMeasurement{kNow.addingSeconds(hours * 3600), 1000, available, std::nullopt};
    };
    FakeHistoryReader history;
    // kNow is 14:00 UTC: 20:00 the day before, and 08:00, 14:00, 22:00 (given in that order) and 11:00 of today.
    history.measurements = {reading(-18, 1), reading(-6, 2), reading(0, 3), reading(8, 4), reading(-3, 5)};
    const auto days = HistoryQueries::diskHistory("VOLUME", history, Calendar::utc());
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].available, 1);
    // The last reading is the last in the given order, not the latest by the clock: 11:00 stands
    // at the end of the list and wins over 22:00.
    EXPECT_EQ(days[1].available, 5);
    // Two hours east, 22:00 UTC is already tomorrow.
    const auto east = HistoryQueries::diskHistory("VOLUME", history, Calendar::fixedOffset(7200));
    // The 22:00 reading now has a day to itself. It comes third although the 11:00 one follows it
    // in the list, so the days are in date order.
    ASSERT_EQ(east.size(), 3u);
    EXPECT_EQ(east[1].available, 5);
    EXPECT_EQ(east[2].available, 4);
    EXPECT_TRUE(HistoryQueries::diskHistory("VOLUME", FakeHistoryReader(), Calendar::utc()).empty());
}

}  // namespace
}  // namespace sablemere
