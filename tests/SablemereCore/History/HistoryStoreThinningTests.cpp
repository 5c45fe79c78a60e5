// Thinning by age and the size limit over the whole store.
#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

// The default of 100 bytes makes sizes easy to add up in the trimming tests, and the file name
// follows from the id, so lists of removed files can be written down by hand.
HistoryEntry entry(std::int64_t id, Date date, bool kept = false, std::int64_t bytes = 100) {
    HistoryEntry e;
    e.id = id;
    e.date = date;
    e.isKept = kept;
    e.file = std::to_string(id) + ".snap";
    e.bytes = bytes;
    return e;
}

// Builds a record without a current snapshot. The folder is only a name here: thin and
// trimToSizeLimit answer folder and file pairs, so nothing needs to exist on disk.
HistoryStore::SourceRecord record(std::vector<HistoryEntry> entries, std::string folder = "F") {
    return {kDisk, std::move(folder), std::move(entries), std::nullopt};
}

std::vector<std::int64_t> ids(const std::vector<HistoryEntry>& entries) {
    std::vector<std::int64_t> result;
    for (const auto& e : entries) result.push_back(e.id);
    return result;
}

// The key decides which entries compete, since thinning leaves one non-kept entry for each. Up to
// 34 days of age it names the day, from 35 to 399 the week, from 400 the month. A date after today
// counts as recent and gets a day key.
TEST(HistoryStoreThinning, KeysNameTheDayWeekOrMonthByAge) {
    StoreHarness h;
    const auto store = h.open();
    struct Case {
        Date date;
        Date today;
        std::string key;
    };
    for (const Case& c : {Case{utc(2024, 3, 7, 23), utc(2024, 3, 15), "d2024-3-7"},
                          Case{utc(2024, 2, 10), utc(2024, 3, 15), "d2024-2-10"},  // 34 days
                          Case{utc(2024, 2, 9), utc(2024, 3, 15), "w2024-6"},      // 35 days
                          Case{utc(2024, 1, 10), utc(2024, 3, 15), "w2024-2"},
                          // Sunday 29 December 2024 begins the week that holds 1 January: week 1 of 2025.
                          Case{utc(2024, 12, 30), utc(2025, 3, 1), "w2025-1"},
                          Case{utc(2023, 2, 10), utc(2024, 3, 15), "w2023-6"},   // 399 days
                          Case{utc(2023, 2, 9), utc(2024, 3, 15), "m2023-2"},    // 400 days
                          Case{utc(2024, 3, 20), utc(2024, 3, 15), "d2024-3-20"}}) {
        EXPECT_EQ(store->thinningKey(c.date, c.today), c.key);
    }
    // With weeks from Monday and four days in the first week, 1 January 2021 lies in week 53 of 2020.
    const auto iso = h.open(HistoryStore::defaultSizeLimit, Calendar("UTC", 2, 4));
    // The week runs from Monday 28 December to Sunday 3 January and has four days in 2020 but
    // three in 2021, so it belongs to 2020. The key takes the week's year, not the date's;
    // otherwise one week would fall apart into two keys at New Year.
    EXPECT_EQ(iso->thinningKey(utc(2021, 1, 1), utc(2021, 3, 1)), "w2020-53");
}

TEST(HistoryStoreThinning, RecentDaysEachKeepTheirOwnEntry) {
    StoreHarness h(utc(2024, 3, 15, 10));
    const auto store = h.open();
    auto r = record({entry(1, utc(2024, 3, 13, 9)), entry(2, utc(2024, 3, 14, 9)), entry(3, utc(2024, 3, 15, 9))});
    EXPECT_TRUE(store->thin(r).empty());
    EXPECT_EQ(ids(r.entries), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(HistoryStoreThinning, OfOneDayTheFirstInEntryOrderStays) {
    StoreHarness h(utc(2024, 3, 15, 10));
    const auto store = h.open();
    // Equal dates: the lower id comes first in entry order, whatever the list's order.
    auto r = record({entry(9, utc(2024, 3, 14, 9)), entry(5, utc(2024, 3, 14, 9)), entry(7, utc(2024, 3, 14, 8))});
    // Entry order is by date and then id: 7, 5, 9. So 7 stays, being an hour older. The removed
    // files are listed as they stood in the record, 9 before 5.
    const auto removed = store->thin(r);
    EXPECT_EQ(ids(r.entries), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(removed, (std::vector<HistoryStore::RemovedFile>{{"F", "9.snap"}, {"F", "5.snap"}}));
}

TEST(HistoryStoreThinning, OfOneWeekTheOldestStaysOnceTheDailyAgeIsPast) {
    // Wednesday 13 March 2024: the entries aged 38, 37, 36 and 34 days lie in the week of Sunday 4 February.
    StoreHarness h(utc(2024, 3, 13, 10));
    const auto store = h.open();
    // The first three share the key w2024-6 and the oldest, 1, stays. Entry 4 lies in the same
    // week but at 34 days still has a day key, so it does not compete with them. A day later its
    // key would be w2024-6 too, and it would give way to entry 1.
    auto r = record({entry(1, utc(2024, 2, 4, 12)), entry(2, utc(2024, 2, 5, 12)), entry(3, utc(2024, 2, 6, 12)),
                     entry(4, utc(2024, 2, 8, 12))});
    store->thin(r);
    EXPECT_EQ(ids(r.entries), (std::vector<std::int64_t>{1, 4}));
}

TEST(HistoryStoreThinning, OfOneMonthTheOldestStaysPastTheWeeklyAge) {
    StoreHarness h(utc(2023, 4, 25, 10));
    const auto store = h.open();
    // On 25 April 2023 these are 420 and 400 days old, so both have the key m2022-3. The second
    // sits exactly on the boundary: at 399 days it would still have a week key and stay.
    auto r = record({entry(1, utc(2022, 3, 1, 12)), entry(2, utc(2022, 3, 21, 12))});
    store->thin(r);
    EXPECT_EQ(ids(r.entries), (std::vector<std::int64_t>{1}));
}

TEST(HistoryStoreThinning, KeptEntriesNeitherGoNorTakeAKey) {
    StoreHarness h(utc(2024, 3, 15, 10));
    const auto store = h.open();
    // All three are of one day. If the kept entry 1 took the day's key, entry 2 would be removed;
    // as it does not, 2 is the oldest that competes and only 3 goes.
    auto r = record({entry(1, utc(2024, 3, 10, 8), true), entry(2, utc(2024, 3, 10, 9)), entry(3, utc(2024, 3, 10, 10))});
    store->thin(r);
    EXPECT_EQ(ids(r.entries), (std::vector<std::int64_t>{1, 2}));
}

TEST(HistoryStoreThinning, DaysAreTheCalendarsLocalDaysAcrossADaylightSavingChange) {
    // 23:30 and 00:30 in Berlin on the night before summer time begins: one UTC day, two local ones.
    const Calendar berlin("Europe/Berlin");
    // The test rests on Berlin's offset from UTC. In any other zone the two stores could split the
    // days alike, and the comparison would prove nothing.
    ASSERT_EQ(berlin.timeZoneName(), "Europe/Berlin");
    StoreHarness h(berlin.date({2024, 4, 2, 10, 0, 0}));
    const auto local = h.open(HistoryStore::defaultSizeLimit, berlin);
    const auto utcStore = h.open();
    // In UTC these are 22:30 and 23:30 on 30 March, so the UTC store sees two entries of one day
    // and removes one. Both are only a few days old on 2 April, so day keys apply.
    const std::vector<HistoryEntry> entries{entry(1, berlin.date({2024, 3, 30, 23, 30, 0})),
                                            entry(2, berlin.date({2024, 3, 31, 0, 30, 0}))};
    auto inBerlin = record(entries);
    EXPECT_TRUE(local->thin(inBerlin).empty());
    EXPECT_EQ(local->thinningKey(entries[1].date, h.clock.now()), "d2024-3-31");
    auto inUTC = record(entries);
    EXPECT_EQ(utcStore->thin(inUTC).size(), 1u);
}

/// Saves one snapshot a day at noon for `days` days; answers the store's entries of the source.
std::vector<HistoryEntry> dailyHistory(StoreHarness& h, HistoryStore& store, int days) {
    const Date start = utc(2022, 1, 3, 12);
    for (int day = 0; day < days; ++day) {
        const Date date = Calendar::utc().addingDays(start, day);
        // The clock moves along with the snapshots because a save also thins: each entry has to
        // pass through the ages one day at a time, as in real use, instead of being thinned once
        // at the end.
        h.clock.set(date);
        // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_TRUE(store.save(encoded(snapshotAt(date)), kDisk, std::nullopt, std::nullopt)) << day;
    }
    return store.entries(kDisk);
}

// Checks two sides of thinning: no two entries may share a key, so nothing was left that should
// have gone, and each age from 0 to the daily limit must be there, so nothing went too early. It
// suits only entries that are not kept and not later than today.
void expectOnePerKeyAndEveryRecentDay(const HistoryStore& store, const std::vector<HistoryEntry>& entries, Date today) {
    std::set<std::string> keys;
    std::set<int> recentAges;
    const Calendar& calendar = store.calendar();
    for (const auto& e : entries) {
        EXPECT_TRUE(keys.insert(store.thinningKey(e.date, today)).second) << store.thinningKey(e.date, today);
        // The age is a difference of calendar day numbers, so the time of day plays no part.
        const int age = calendar.dayNumber(today) - calendar.dayNumber(e.date);
        if (age <= HistoryStore::dailyAgeLimit) recentAges.insert(age);
    }
    EXPECT_EQ(recentAges.size(), static_cast<std::size_t>(HistoryStore::dailyAgeLimit + 1));
}

TEST(HistoryStoreThinning, FortyDaysOfSavesKeepEveryDayOfTheMonthAndTheOldestOfEachWeekBefore) {
    StoreHarness h;
    auto store = h.open();
    // The 40 saves run from 3 January to 11 February 2022. Ages 0 to 34 keep all their 35 entries,
    // and the five older days shrink to one, which makes 36.
    const auto entries = dailyHistory(h, *store, 40);
    const Date today = h.clock.now();
    expectOnePerKeyAndEveryRecentDay(*store, entries, today);
    // Ages 35 to 39: 2022-01-03 (Monday) to 2022-01-07; the week of Sunday 2 January holds them all.
    ASSERT_EQ(entries.size(), 36u);
    EXPECT_EQ(entries.front().date, utc(2022, 1, 3, 12));
    // The two further files are source.json and current.snap.
    EXPECT_EQ(namesIn(h.folderOf(*store, kDisk)).size(), 36u + 2);
}

TEST(HistoryStoreThinning, FourHundredThirtyDaysOfSavesKeepOnePerDayWeekAndMonth) {
    StoreHarness h;
    auto store = h.open();
    const auto entries = dailyHistory(h, *store, 430);
    const Date today = h.clock.now();
    expectOnePerKeyAndEveryRecentDay(*store, entries, today);
    std::map<char, int> kinds;
    for (const auto& e : entries) ++kinds[store->thinningKey(e.date, today)[0]];
    EXPECT_EQ(kinds['d'], 35);
    // The weeks of 6 February 2022 to 29 January 2023 give 52 entries here. The week of 30 January
    // 2022 gives none: its one remaining entry is past 399 days, has a month key and lost to that
    // of 3 January. The bounds leave a week of play on either side.
    EXPECT_GE(kinds['w'], 51);
    EXPECT_LE(kinds['w'], 53);
    EXPECT_GE(kinds['m'], 1);
    // Thinning again on the same day finds nothing more to remove, and the folder holds only what is indexed.
    auto copy = store->index().sources[0];
    EXPECT_TRUE(store->thin(copy).empty());
    EXPECT_EQ(namesIn(h.folderOf(*store, kDisk)).size(), entries.size() + 2);
}

TEST(HistoryStoreTrimming, TheLimitItselfIsWithin) {
    StoreHarness h;
    HistoryStore::Index index;
    index.sources.push_back(record({entry(1, utc(2024, 3, 1)), entry(2, utc(2024, 3, 2))}));
    // The two entries come to 200 bytes and the limit is exactly that, so trimming must stop at
    // equality and not one entry later.
    const auto store = h.open(HistoryStore::storedBytes(index));
    EXPECT_TRUE(store->trimToSizeLimit(index, 0).empty());
    EXPECT_EQ(index.sources[0].entries.size(), 2u);
}

TEST(HistoryStoreTrimming, TheLowestNonKeptIDGoesFromWhicheverSourceHoldsIt) {
    StoreHarness h;
    HistoryStore::Index index;
    // Entry 4 is older by date than 2 and 3, yet it stays, because trimming goes by id. Entry 1
    // has the lowest id but is kept and so passed over.
    index.sources.push_back(record({entry(1, utc(2024, 3, 1), true), entry(4, utc(2024, 3, 2))}, "A"));
    index.sources.push_back(record({entry(2, utc(2024, 3, 5)), entry(3, utc(2024, 3, 6))}, "B"));
    index.sources[1].current = entry(5, utc(2024, 3, 6));
    // 500 bytes recorded; a limit of 350 takes the two lowest non-kept ids.
    const auto store = h.open(350);
    // Removing 2 brings the total from 500 to 400, still over 350; removing 3 brings it to 300,
    // where trimming stops. The current entry's 100 bytes count towards the total.
    const auto removed = store->trimToSizeLimit(index, 0);
    EXPECT_EQ(removed, (std::vector<HistoryStore::RemovedFile>{{"B", "2.snap"}, {"B", "3.snap"}}));
    EXPECT_EQ(ids(index.sources[0].entries), (std::vector<std::int64_t>{1, 4}));
    EXPECT_TRUE(index.sources[1].entries.empty());
    EXPECT_EQ(HistoryStore::storedBytes(index), 300);
}

TEST(HistoryStoreTrimming, StopsAboveTheLimitWhenOnlyKeptCurrentAndSparedEntriesAreLeft) {
    StoreHarness h;
    HistoryStore::Index index;
    index.sources.push_back(record({entry(1, utc(2024, 3, 1), true), entry(2, utc(2024, 3, 2)), entry(3, utc(2024, 3, 3))}));
    index.sources[0].current = entry(4, utc(2024, 3, 3));
    const auto store = h.open(1);
    // The second argument names the entry to spare. With a limit of 1 everything removable goes: 1
    // is kept, 3 is spared and 4 is current, so only 2 is taken and 300 bytes remain. The call
    // must end there, although the limit is not met.
    const auto removed = store->trimToSizeLimit(index, 3);
    EXPECT_EQ(removed, (std::vector<HistoryStore::RemovedFile>{{"F", "2.snap"}}));
    EXPECT_EQ(ids(index.sources[0].entries), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(HistoryStore::storedBytes(index), 300);
}

TEST(HistoryStoreTrimming, ASaveTrimsTheOldestSnapshotsOfOtherSourcesToo) {
    StoreHarness h;
    auto unlimited = h.open();
    for (int day = 1; day <= 3; ++day) {
        ASSERT_TRUE(unlimited->save(encoded(snapshotAt(utc(2024, 3, day))), kProjects, std::nullopt, std::nullopt));
    }
    const auto projects = unlimited->entries(kProjects);
    const Snapshot::Encoded disk = encoded(snapshotAt(utc(2024, 3, 4)));
    // One byte too few for the new source's two files: the oldest snapshot of the other source must go.
    const std::int64_t limit = unlimited->storedBytes() + static_cast<std::int64_t>(disk.current.size() + disk.day.size()) - 1;
    // A second store over the same folder, this time with a limit; it reads the entries of
    // kProjects from the index the first one wrote.
    auto store = h.open(limit);
    ASSERT_TRUE(store->save(disk, kDisk, std::nullopt, std::nullopt));
    EXPECT_LE(store->storedBytes(), limit);
    // Compared with the list taken before the save: exactly the first entry is gone and the others
    // are unchanged, so trimming stopped as soon as the total fitted.
    EXPECT_EQ(store->entries(kProjects), std::vector<HistoryEntry>(projects.begin() + 1, projects.end()));
    EXPECT_FALSE(fs::exists(h.folderOf(*store, kProjects) / projects[0].file));
    EXPECT_TRUE(fs::exists(h.folderOf(*store, kProjects) / projects[1].file));
    EXPECT_EQ(store->entries(kDisk).size(), 1u);
    h.expectIndexNamesOnlyExistingFiles();
}

TEST(HistoryStoreTrimming, StoredBytesHoldsAtTheRangeOfAHandEditedIndex) {
    HistoryStore::Index index;
    index.sources.push_back(record({entry(1, utc(2024, 3, 1), false, INT64_MAX), entry(2, utc(2024, 3, 2), false, 5)}));
    // The true sum is 5 more than a signed 64-bit number can hold, and overflowing one is
    // undefined in C++. The total stays at the largest value instead of turning negative, which
    // would look like a store well within its limit.
    EXPECT_EQ(HistoryStore::storedBytes(index), INT64_MAX);
    StoreHarness h;
    const auto store = h.open(10);
    store->trimToSizeLimit(index, 0);
    // Removing the huge entry brings the store within its limit; the small one stays.
    EXPECT_EQ(ids(index.sources[0].entries), (std::vector<std::int64_t>{2}));
}

}  // namespace
}  // namespace sablemere
