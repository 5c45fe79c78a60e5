// Saving snapshots: the files of a save, the same-day rule and the index.
#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

// Copies the bytes one for one, zero bytes included, so that encoded snapshot data can be compared
// with the string readText returns.
std::string bytesOf(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

// The save for kProjects comes first so that the index already holds a source and used ids when
// kDisk is added. That first save takes ids 1 and 2, so n is 3; the save under test then takes 3
// for the current snapshot and 4 for the dated one, and leaves nextID at 5.
TEST(HistoryStoreSaving, TheFirstSaveMakesTheSourcesFolderAndBothEntries) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 10))), kProjects, std::nullopt, std::nullopt));
    const std::int64_t n = store->index().nextID;
    const Snapshot::Encoded e = encoded(snapshotAt(utc(2024, 3, 15, 9)));
    const auto saved = store->save(e, kDisk, 4, false);
    ASSERT_TRUE(saved);

    ASSERT_EQ(store->index().sources.size(), 2u);
    const auto& record = store->index().sources.back();
    EXPECT_EQ(record.source, kDisk);
    EXPECT_TRUE(HistoryStore::isSourceFolderName(record.folder)) << record.folder;
    const fs::path folder = h.directory() / record.folder;
    // The whole set of names is compared, so a leftover temporary file in the folder would fail
    // the test as well as a missing one. With n at 3 the dated file is 4.snap.
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"source.json", "current.snap", std::to_string(n + 1) + ".snap"}));
    EXPECT_EQ(readText(folder / "current.snap"), bytesOf(e.current));
    EXPECT_EQ(readText(folder / (std::to_string(n + 1) + ".snap")), bytesOf(e.day));

    HistoryEntry current;
    current.id = n;
    current.date = utc(2024, 3, 15, 9);
    current.total = e.snapshot.total();
    // Both capacities must agree with what snapshotAt gives a snapshot when its capacity argument
    // is left out.
    current.volumeTotal = 500'000'000'000;
    current.volumeAvailable = 100'000'000'000;
    current.file = "current.snap";
    current.bytes = static_cast<std::int64_t>(e.current.size());
    current.issueCount = 4;
    current.hasAllowableIssues = false;
    EXPECT_EQ(*saved, current);
    EXPECT_EQ(record.current, current);
    // The dated entry shares date, totals, issue count and allowable flag with the current one.
    // Only the id, the file name and the size differ, because the two files hold different
    // encodings of one snapshot.
    HistoryEntry dated = current;
    dated.id = n + 1;
    dated.file = std::to_string(n + 1) + ".snap";
    dated.bytes = static_cast<std::int64_t>(e.day.size());
    EXPECT_EQ(record.entries, std::vector<HistoryEntry>{dated});
    EXPECT_EQ(store->index().nextID, n + 2);
}

// Checks the text itself as well as the parsed value, since indentation and key order are lost
// once the JSON is read back. One save uses ids 1 and 2, hence nextID 3 in the expected opening.
TEST(HistoryStoreSaving, TheIndexFileIsIndentedWithSortedKeysAndReadsBack) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15, 9))), kDisk, std::nullopt, std::nullopt));
    const std::string text = readText(h.directory() / "index.json");
    EXPECT_TRUE(text.starts_with("{\n  \"nextID\": 3,\n  \"sources\": [\n")) << text;
    // find answers the first occurrence, so these two lines compare where each key first appears
    // in the file: bytes, then date, then file.
    EXPECT_LT(text.find("\"bytes\""), text.find("\"date\""));
    EXPECT_LT(text.find("\"date\""), text.find("\"file\""));
    // An entry without a note leaves the key out altogether instead of writing a null.
    EXPECT_EQ(text.find("\"note\""), std::string::npos);
    EXPECT_EQ(HistoryStore::Index::fromJSON(h.indexOnDisk()), store->index());
    // Another store over the folder reads the same index.
    EXPECT_EQ(h.open()->index(), store->index());
}

// The first save takes ids 1 and 2. The second falls on the same UTC day, so it takes only id 3
// for the new current snapshot and nextID goes from 3 to 4. The dated entry stays that of 08:00,
// even though the later snapshot has other contents.
TEST(HistoryStoreSaving, ASecondSaveOnTheSameDayReplacesOnlyTheCurrentSnapshot) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15, 8))), kDisk, std::nullopt, std::nullopt));
    const auto firstEntries = store->entries(kDisk);
    const std::int64_t n = store->index().nextID;
    const Snapshot::Encoded later = encoded(snapshotAt(utc(2024, 3, 15, 23, 59), {{"", 70'000'000}}));
    const auto saved = store->save(later, kDisk, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id, n);
    EXPECT_EQ(store->index().nextID, n + 1);
    EXPECT_EQ(store->entries(kDisk), firstEntries);
    const fs::path folder = h.folderOf(*store, kDisk);
    // The current entry now has id 3, yet there is no 3.snap: the current snapshot is stored under
    // its fixed name, and only dated files are named after their id.
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"source.json", "current.snap", "2.snap"}));
    EXPECT_EQ(readText(folder / "current.snap"), bytesOf(later.current));
    EXPECT_EQ(store->currentEntry(kDisk), *saved);
    EXPECT_EQ(h.posts, 2);
}

// Both saves fall on 15 March. If entries of other sources counted, kProjects would get a current
// snapshot but no dated entry for that day.
TEST(HistoryStoreSaving, TheSameDayRuleLooksAtTheSourcesOwnEntriesOnly) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15, 8))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15, 9))), kProjects, std::nullopt, std::nullopt));
    EXPECT_EQ(store->entries(kProjects).size(), 1u);
}

// The days are saved in the order 15, 12, 13. None of them has an entry yet, so each save adds
// one, and the list must come out by date and not by the order of saving.
TEST(HistoryStoreSaving, ASnapshotOfAnEarlierDayIsSortedIntoPlace) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 12))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 13))), kDisk, std::nullopt, std::nullopt));
    const auto entries = store->entries(kDisk);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].date, utc(2024, 3, 12));
    EXPECT_EQ(entries[1].date, utc(2024, 3, 13));
    EXPECT_EQ(entries[2].date, utc(2024, 3, 15));
    // The current snapshot is the last one saved, whatever its date.
    EXPECT_EQ(store->currentEntry(kDisk)->date, utc(2024, 3, 13));
}

TEST(HistoryStoreSaving, ASnapshotWithoutCapacityGivesEntriesWithoutIt) {
    StoreHarness h;
    auto store = h.open();
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15), {{"", 5'000'000}}, std::nullopt)), kDisk,
                                   std::nullopt, std::nullopt);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->volumeTotal, std::nullopt);
    EXPECT_EQ(saved->volumeAvailable, std::nullopt);
    EXPECT_EQ(store->entries(kDisk)[0].volumeTotal, std::nullopt);
    // The missing capacity is checked on disk too: the key is absent from the JSON, not present
    // with a null or zero.
    EXPECT_FALSE(h.indexOnDisk()["sources"][0]["current"].contains("volumeTotal"));
}

// Uses the overload that takes a Snapshot and does the encoding itself, then reads both files back
// through the store. The colours tell the two forms apart: the current file keeps them, the dated
// one does not.
TEST(HistoryStoreSaving, SavingASnapshotEncodesBothForms) {
    StoreHarness h;
    auto store = h.open();
    const Snapshot snapshot = snapshotAt(utc(2024, 3, 15), {{"", 50'000'000}, {"Projects", 30'000'000}});
    ASSERT_TRUE(store->save(snapshot, kDisk, std::nullopt, std::nullopt));
    const auto current = store->snapshot(kDisk, *store->currentEntry(kDisk));
    const auto dated = store->snapshot(kDisk, store->entries(kDisk)[0]);
    ASSERT_TRUE(current);
    ASSERT_TRUE(dated);
    EXPECT_TRUE(current->hasColors());
    EXPECT_FALSE(dated->hasColors());
    EXPECT_EQ(current->nodeCount(), 2);
    EXPECT_EQ(dated->date(), utc(2024, 3, 15));
}

// The two saves go through different overloads, one with encoded data and one with a plain
// snapshot. The second is also a same-day save that adds no dated entry, and it must post all the
// same.
TEST(HistoryStoreSaving, EverySavePostsOnceWithTheStoreAsSender) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(store->save(snapshotAt(utc(2024, 3, 15)), kDisk, std::nullopt, std::nullopt));
    EXPECT_EQ(h.posts, 2);
    EXPECT_EQ(h.senders, (std::vector<HistoryStore*>{store.get(), store.get()}));
}

TEST(HistoryStoreSaving, AnObserverMayUseTheStoreFromInsideTheNotification) {
    StoreHarness h;
    auto store = h.open();
    std::size_t seen = 0;
    const auto token = h.center.subscribe(std::string(HistoryStore::didChangeNotification), [&](const Notification&) {
        // Posting happens once the store folder is unlocked, so a change from here does not wait forever.
        seen = store->entries(kDisk).size();
        // Marking posts a notice of its own, which calls this observer again; without the
        // condition it would go on marking without end. The harness must already have counted the
        // first notice when this runs, so that posts is 1 here and 2 in the nested call.
        if (h.posts == 1) {
            ASSERT_TRUE(store->markCurrentOutOfDate(kDisk));
        }
    });
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    // The observer refers to locals of this test that are destroyed before the harness and its
    // center, so it must not stay subscribed.
    h.center.unsubscribe(token);
    EXPECT_EQ(seen, 1u);
    EXPECT_TRUE(store->currentEntry(kDisk)->isOutOfDate());
    EXPECT_EQ(h.posts, 2);
}

// A save puts a whole new entry in place of the current one, so the mark goes with the old entry
// even when both snapshots are of the same day.
TEST(HistoryStoreSaving, ASaveReplacesAnOutOfDateMark) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15, 8))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(store->markCurrentOutOfDate(kDisk));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15, 9))), kDisk, std::nullopt, std::nullopt));
    EXPECT_EQ(store->currentEntry(kDisk)->outOfDate, std::nullopt);
}

}  // namespace
}  // namespace sablemere
