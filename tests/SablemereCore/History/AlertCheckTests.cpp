/*
 * Checks how an alert condition becomes a reading with a state, a value and its dates, and how a
 * set of readings becomes the rules to announce. Readings mostly go through one helper that fixes
 * the place and the present and takes a fake history filled with tiny snapshots, so expected
 * values can be worked out by hand. Thresholds are tried at the exact limit and just past it, and
 * incomplete scans separate results that stand despite the gap from those that must stay unknown.
 * The announcing cases feed the announced set of one round into the next.
 */
#include "SablemereCore/History/AlertCheck.hpp"

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/FakeHistoryReader.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"

namespace sablemere {
namespace {

using namespace analysisfixture;
using Condition = SpaceAlert::Condition;
using State = AlertReading::State;

constexpr double kDay = 86'400;
const Date kNow = Date::fromUnixSeconds(1'741'356'000);
// An hour before kNow, so a reading that expects kScanned proves it carries the snapshot's date
// and not the time of the check.
const Date kScanned = kNow.addingSeconds(-3600);
const Date kYesterday = kNow.addingSeconds(-kDay);
const HistorySource kPlace{"VOLUME", "home/ann"};
// A folder with these flags reports a size that is a lower bound, because its contents were not
// read.
constexpr NodeFlags kUnread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;

// Passes the address of a real reader, so the store is never null here; the cases without a store
// or a place call AlertCheck::reading directly.
AlertReading read(const Condition& condition, const FakeHistoryReader& history,
                  std::optional<AlertCheck::Disk> disk = std::nullopt) {
    return AlertCheck::reading(condition, kPlace, disk, &history, kNow);
}

/// A place of `bytes` now; yesterday's scan read "Locked", which today's scan left unread when `unreadNow`.
FakeHistoryReader place(std::int64_t bytes, bool unreadNow) {
    FakeHistoryReader history;
    // "Locked" has size 0 in both variants, so the flags alone decide whether that zero is
    // believed.
    history.current = snapshot({{"", bytes}, {"Locked", 0, NodeKind::directory, unreadNow ? kUnread : NodeFlags{}}},
                               at(kScanned));
    // Yesterday's total includes the 5 GB of "Locked". With 50 GB now it was 55 GB, which is the
    // evidence that an unread "Locked" may be hiding bytes today.
    history.byPeriod.emplace(HistoryPeriod::yesterday,
                             snapshot({{"", bytes + 5 * GB}, {"Locked", 5 * GB}}, at(kYesterday)));
    return history;
}

TEST(AlertCheck, DiskUsedIsStrictAtItsThreshold) {
    const FakeHistoryReader none;
    // 100,000 free of 1,000,000 is exactly 90 percent used, which is not over 90. Neither a place
    // nor a store is needed, and the reading is dated kNow because no snapshot is involved.
    const AlertReading at90 = AlertCheck::reading(Condition::diskUsed(90), std::nullopt,
                                                  AlertCheck::Disk{1'000'000, 100'000},
                                                  static_cast<const HistoryReader*>(nullptr), kNow);
    EXPECT_EQ(at90, (AlertReading{State::below, 90.0, kNow, std::nullopt}));
    // 99,900 free leaves 900,100 used, or 90.01 percent, just past the limit.
    EXPECT_EQ(read(Condition::diskUsed(90), none, AlertCheck::Disk{1'000'000, 99'900}).state, State::exceeded);
    // A capacity of zero has no percentage, so the reading is unknown instead of the result of a
    // division by zero.
    EXPECT_EQ(read(Condition::diskUsed(90), none, AlertCheck::Disk{0, 0}), AlertReading::unknown());
    EXPECT_EQ(read(Condition::diskUsed(90), none), AlertReading::unknown());
}

TEST(AlertCheck, SizeIsStrictAndExceededWinsOverUncertainty) {
    constexpr std::int64_t limit = 50 * GB;
    EXPECT_EQ(read(Condition::size(limit), place(limit, false)), (AlertReading{State::below, 50e9, kScanned, std::nullopt}));
    // Exactly at the limit with "Locked" unread: one hidden byte would pass it, so below cannot be
    // claimed.
    EXPECT_EQ(read(Condition::size(limit), place(limit, true)), AlertReading::unknown());
    // The bytes that were read already pass the limit, and unread ones could only add to them, so
    // the gap no longer matters.
    EXPECT_EQ(read(Condition::size(limit), place(limit + 1, true)),
              (AlertReading{State::exceeded, 50e9 + 1, kScanned, std::nullopt}));
}

// Without an older snapshot nothing shows that the unread folder ever held anything, so the size
// that was read is taken as it is. Otherwise a place with a folder that can never be read would
// stay unknown from its first scan.
TEST(AlertCheck, APlaceWithOnlyItsCurrentSnapshotIsNeverUnknown) {
    FakeHistoryReader history;
    history.current = snapshot({{"", 10}, {"Locked", 0, NodeKind::directory, kUnread}}, at(kScanned));
    EXPECT_EQ(read(Condition::size(10), history).state, State::below);
    EXPECT_EQ(read(Condition::share(10), history, AlertCheck::Disk{100, 0}).state, State::below);
    EXPECT_EQ(read(Condition::size(9), history).state, State::exceeded);
    // A yesterday's snapshot that is not older than the current one is no comparison either.
    history.byPeriod.emplace(HistoryPeriod::yesterday, snapshot({{"", 20}, {"Locked", 10}}, at(kScanned)));
    // Both snapshots are dated kScanned, so the 10 bytes "Locked" has in the other one do not cast
    // doubt on the current size.
    EXPECT_EQ(read(Condition::size(10), history).state, State::below);
}

TEST(AlertCheck, SizeAndShareNeedAPlaceAStoreAndACurrentSnapshot) {
    const FakeHistoryReader history = place(10, false);
    const AlertCheck::Disk disk{100, 0};
    EXPECT_EQ(AlertCheck::reading(Condition::size(1), std::nullopt, disk, &history, kNow), AlertReading::unknown());
    EXPECT_EQ(AlertCheck::reading(Condition::size(1), kPlace, disk, static_cast<const HistoryReader*>(nullptr), kNow),
              AlertReading::unknown());
    // A new FakeHistoryReader has no current snapshot, unlike the empty but present one at the end
    // of this test.
    EXPECT_EQ(read(Condition::size(1), FakeHistoryReader(), disk), AlertReading::unknown());
    // The size is known here, but a share also needs the capacity of the disk.
    EXPECT_EQ(read(Condition::share(1), history), AlertReading::unknown());
    EXPECT_EQ(read(Condition::share(1), history, AlertCheck::Disk{0, 0}), AlertReading::unknown());
    FakeHistoryReader empty;
    empty.current = Snapshot();
    // An empty snapshot is still a snapshot: its size reads as 0 and not as a missing value.
    EXPECT_EQ(read(Condition::size(0), empty).value, 0.0);
}

TEST(AlertCheck, ShareIsAPercentageOfTheVolume) {
    const AlertCheck::Disk disk{1000 * GB, 1 * GB};
    // 250 GB of 1000 GB is exactly 25 percent. Dividing by the 999 GB in use would give slightly
    // more and pass the limit.
    EXPECT_EQ(read(Condition::share(25), place(250 * GB, false), disk), (AlertReading{State::below, 25.0, kScanned, std::nullopt}));
    // 251 GB is 25.1 percent, so the rule is exceeded whatever the unread folder holds.
    EXPECT_EQ(read(Condition::share(25), place(251 * GB, true), disk).state, State::exceeded);
    EXPECT_EQ(read(Condition::share(25), place(250 * GB, true), disk), AlertReading::unknown());
}

TEST(AlertCheck, GrowthReadsTheChangeOverItsPeriod) {
    FakeHistoryReader history;
    history.current = snapshot({{"", 7 * GB}}, at(kScanned));
    history.byPeriod.emplace(HistoryPeriod::month, snapshot({{"", 10 * GB}}, at(kYesterday)));
    // 7 GB now less 10 GB before gives -3e9: a place that shrank has a negative growth, which is
    // below the threshold.
    EXPECT_EQ(read(Condition::growth(1 * GB, HistoryPeriod::month), history),
              (AlertReading{State::below, -3e9, kScanned, kYesterday}));
    EXPECT_EQ(history.periodsAsked.back(), HistoryPeriod::month);

    history.byPeriod.emplace(HistoryPeriod::week, snapshot({{"", 2 * GB}}, at(kYesterday)));
    // 7 GB less 2 GB is exactly 5 GB, which does not exceed a threshold of 5 GB; one byte less in
    // the threshold does.
    EXPECT_EQ(read(Condition::growth(5 * GB, HistoryPeriod::week), history),
              (AlertReading{State::below, 5e9, kScanned, kYesterday}));
    EXPECT_EQ(read(Condition::growth(5 * GB - 1, HistoryPeriod::week), history).state, State::exceeded);
    // No snapshot is listed for the year and the fallback is empty, so there is nothing to compare
    // with.
    EXPECT_EQ(read(Condition::growth(1, HistoryPeriod::year), history), AlertReading::unknown());
}

TEST(AlertCheck, AnUncertainGrowthAboveTheThresholdIsUnknownButKeepsItsValue) {
    FakeHistoryReader history;
    // The flag sits on the root itself, so the 9 GB and the 7 GB of growth drawn from it are
    // uncertain.
    history.current = snapshot({{"", 9 * GB, NodeKind::directory, NodeFlags::allocatedLowerBound}}, at(kScanned));
    history.earlier = snapshot({{"", 2 * GB}}, at(kYesterday));
    EXPECT_EQ(read(Condition::growth(5 * GB, HistoryPeriod::week), history),
              (AlertReading{State::unknown, 7e9, kScanned, kYesterday}));
    // The same 7 GB is under 8 GB and reads as below: the uncertainty holds back an alert, not the
    // answer that there is none.
    EXPECT_EQ(read(Condition::growth(8 * GB, HistoryPeriod::week), history).state, State::below);
}

// After the scanner began counting folders' own blocks, a period that starts at a snapshot made before grows by
// them: that is no growth of the files to notify.
TEST(AlertCheck, AGrowthFromASnapshotThatLeftOutFoldersBlocksIsUnknownAboveTheThreshold) {
    for (const bool earlierCounts : {false, true}) {
        SCOPED_TRACE(earlierCounts);
        FakeHistoryReader history;
        Options now = at(kScanned);
        now.countsFolderBlocks = true;
        Options before = at(kYesterday);
        before.countsFolderBlocks = earlierCounts;
        history.current = snapshot({{"", 9 * GB}}, now);
        history.earlier = snapshot({{"", 2 * GB}}, before);
        // With both scans counting folder blocks, 7 GB over a 5 GB threshold is exceeded. When the
        // earlier one did not, the state is unknown, the value stays, and the last field is set to
        // mark the difference.
        EXPECT_EQ(read(Condition::growth(5 * GB, HistoryPeriod::week), history),
                  (AlertReading{earlierCounts ? State::exceeded : State::unknown, 7e9, kScanned, kYesterday,
                                !earlierCounts}));
        EXPECT_EQ(read(Condition::growth(8 * GB, HistoryPeriod::week), history).state, State::below);
    }
}

TEST(AlertCheck, RulesToNotify) {
    const std::map<std::string, AlertReading> readings{{"A", AlertReading{State::exceeded, 1.0, kNow, std::nullopt}},
                                                       {"B", AlertReading{State::exceeded, 1.0, kNow, std::nullopt}},
                                                       {"C", AlertReading{State::below, 1.0, kNow, std::nullopt}}};
    // A is new and gets announced. B was announced before, so it stays in the set silently. C is
    // below and D has no reading, so both leave the set.
    EXPECT_EQ(AlertCheck::rulesToNotify(readings, {"B", "C", "D"}),
              (AlertCheck::Announcement{{"A"}, {"A", "B"}}));
}

TEST(AlertCheck, NewlyExceededRulesAreAnnouncedInTheOrderOfTheirIdentifiers) {
    const AlertReading exceeded{State::exceeded, 1.0, kNow, std::nullopt};
    std::map<std::string, AlertReading> readings{{"F0000000-0000-4000-8000-000000000000", exceeded},
                                                 {"0A000000-0000-4000-8000-000000000000", exceeded},
                                                 {"9B000000-0000-4000-8000-000000000000", AlertReading::unknown()}};
    const auto first = AlertCheck::rulesToNotify(readings, {"9B000000-0000-4000-8000-000000000000"});
    EXPECT_EQ(first.toAnnounce, (std::vector<std::string>{"0A000000-0000-4000-8000-000000000000",
                                                          "F0000000-0000-4000-8000-000000000000"}));
    // The two new rules and 9B, whose unknown reading keeps it in the set. Dropping it would
    // announce it again after a single failed reading.
    EXPECT_EQ(first.announced.size(), 3u);
    // Still exceeded: nothing new; once below, it can be announced again.
    EXPECT_TRUE(AlertCheck::rulesToNotify(readings, first.announced).toAnnounce.empty());
    readings.at("0A000000-0000-4000-8000-000000000000").state = State::below;
    // This round sees 0A below and takes it out of the set, which is why it is announced again
    // when it next exceeds. F0 stayed exceeded and remains silent.
    const auto second = AlertCheck::rulesToNotify(readings, first.announced);
    readings.at("0A000000-0000-4000-8000-000000000000").state = State::exceeded;
    EXPECT_EQ(AlertCheck::rulesToNotify(readings, second.announced).toAnnounce,
              (std::vector<std::string>{"0A000000-0000-4000-8000-000000000000"}));
}

TEST(AlertReading, BytesOfAValueHeldAtTheLargestSize) {
    // INT64_MAX has no exact double and rounds up to 2^63, one more than the integer type holds,
    // so a plain cast back would be undefined.
    AlertReading reading{State::exceeded, static_cast<double>(INT64_MAX), kNow, std::nullopt};
    EXPECT_EQ(reading.bytes(), INT64_MAX);
    reading.value = -3.9e9;
    EXPECT_EQ(reading.bytes(), -3'900'000'000);
    reading.value = 12.7;
    // The fraction is cut off, not rounded: 12.7 gives 12.
    EXPECT_EQ(reading.bytes(), 12);
    EXPECT_EQ(AlertReading::unknown().bytes(), std::nullopt);
}

}  // namespace
}  // namespace sablemere
