// Keeping and releasing dated snapshots, out-of-date marks and the removal of sources.
#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

// Wrapped in the store's error type so that it compares directly with result.error().
HistoryStore::Error unknownEntry() { return HistoryStore::StoreError::unknownEntry; }

/// A source with `days` dated snapshots, one a day up to 15 March 2024.
std::vector<HistoryEntry> saveDays(HistoryStore& store, const HistorySource& source, int days) {
    // Saves oldest first. With `days` = 3 the offsets are 0 - 3 + 1 = -2, then -1 and 0, which
    // gives 13, 14 and 15 March.
    for (int day = 0; day < days; ++day) {
        // EXPECT and not ASSERT, because this function returns a value and a failed ASSERT needs a
        // void one.
        EXPECT_TRUE(store.save(encoded(snapshotAt(Calendar::utc().addingDays(utc(2024, 3, 15, 9), day - days + 1))),
                               source, std::nullopt, std::nullopt));
    }
    return store.entries(source);
}

TEST(HistoryStoreKeeping, UpToTwentyDatedSnapshotsCanBeKept) {
    StoreHarness h;
    auto store = h.open();
    const auto entries = saveDays(*store, kDisk, 22);
    // Two more than can be kept, so that entries[20] is a real, unkept entry and its refusal can
    // come from the limit alone.
    ASSERT_EQ(entries.size(), 22u);
    h.posts = 0;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(store->keep(entries[i].id, kDisk, "note " + std::to_string(i)));
    EXPECT_EQ(h.posts, 20);

    const auto before = store->index();
    const auto refused = store->keep(entries[20].id, kDisk, "one too many");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), HistoryStore::Error{HistoryStore::StoreError::tooManyKept});
    // The refusal still posts once, 20 + 1 = 21, although the index compared below has not
    // changed.
    EXPECT_EQ(h.posts, 21);
    EXPECT_EQ(store->index(), before);

    // A kept one only gets its new note, and the note survives a new store over the folder.
    ASSERT_TRUE(store->keep(entries[3].id, kDisk, std::nullopt));
    // Twenty are already kept, so this also shows that the limit is not applied to an entry that
    // is kept already.
    ASSERT_TRUE(store->keep(entries[4].id, kDisk, "changed"));
    const auto reread = h.open()->entries(kDisk);
    EXPECT_TRUE(reread[3].isKept);
    EXPECT_EQ(reread[3].note, std::nullopt);
    EXPECT_EQ(reread[4].note, "changed");

    // Releasing clears the flag and the note together. It leaves 19 kept, so the entry refused
    // above now fits.
    ASSERT_TRUE(store->unkeep(entries[4].id, kDisk));
    EXPECT_FALSE(store->entries(kDisk)[4].isKept);
    EXPECT_EQ(store->entries(kDisk)[4].note, std::nullopt);
    EXPECT_TRUE(store->keep(entries[20].id, kDisk, "room again"));
}

TEST(HistoryStoreKeeping, KeptSnapshotsOutliveThinningAndTheSizeLimit) {
    StoreHarness h;
    auto store = h.open();
    const auto entries = saveDays(*store, kDisk, 3);
    ASSERT_TRUE(store->keep(entries[0].id, kDisk, std::nullopt));
    // A second store over the same folder with a limit of one byte, which any snapshot exceeds, so
    // its save has to drop whatever it may.
    auto tight = h.open(1);
    ASSERT_TRUE(tight->save(encoded(snapshotAt(utc(2024, 3, 16))), kDisk, std::nullopt, std::nullopt));
    const auto left = tight->entries(kDisk);
    // Three dated snapshots were there before this save. The kept one, from 13 March, is the
    // oldest and would otherwise be an early candidate for removal.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, entries[0].id);
    EXPECT_TRUE(fs::exists(h.folderOf(*tight, kDisk) / entries[0].file));
}

TEST(HistoryStoreKeeping, UnknownSourcesAndEntriesChangeNothingAndPostNothing) {
    StoreHarness h;
    auto store = h.open();
    const auto entries = saveDays(*store, kDisk, 2);
    // The current entry has an ID of its own, and keep() and unkeep() accept dated entries only.
    const std::int64_t current = store->currentEntry(kDisk)->id;
    h.posts = 0;
    // The cases are the current entry, a real ID under the wrong source and an ID nobody has; the
    // first two are repeated for unkeep().
    for (const auto& result : {store->keep(current, kDisk, "current"), store->keep(entries[0].id, kProjects, "x"),
                               store->keep(12345, kDisk, "x"), store->unkeep(current, kDisk),
                               store->unkeep(entries[0].id, kProjects)}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), unknownEntry());
    }
    EXPECT_EQ(h.posts, 0);
}

TEST(HistoryStoreKeeping, MarkingOutOfDateHappensOnce) {
    StoreHarness h;
    auto store = h.open();
    // Marking succeeds when the source has no current snapshot yet; there is simply nothing to
    // mark.
    ASSERT_TRUE(store->markCurrentOutOfDate(kDisk));
    saveDays(*store, kDisk, 1);
    h.posts = 0;
    ASSERT_TRUE(store->markCurrentOutOfDate(kDisk));
    EXPECT_EQ(h.posts, 1);
    EXPECT_TRUE(store->currentEntry(kDisk)->isOutOfDate());
    EXPECT_EQ(h.indexOnDisk()["sources"][0]["current"]["outOfDate"], true);
    // Neither a snapshot already marked nor a source without one counts as a change, so both calls
    // succeed and the count stays at 1.
    ASSERT_TRUE(store->markCurrentOutOfDate(kDisk));
    ASSERT_TRUE(store->markCurrentOutOfDate(kProjects));
    EXPECT_EQ(h.posts, 1);
}

TEST(HistoryStoreKeeping, RemovingASourceDeletesItsFolderAfterTheIndexLetsGo) {
    StoreHarness h;
    auto store = h.open();
    saveDays(*store, kDisk, 2);
    saveDays(*store, kProjects, 2);
    // Taken before the removal, because the folder is looked up in the index, which afterwards no
    // longer has the source.
    const fs::path folder = h.folderOf(*store, kProjects);
    h.posts = 0;
    // Removing a source the store does not know is a success without a post, not an error.
    ASSERT_TRUE(store->removeSource({"DISK-UUID", "Elsewhere"}));
    EXPECT_EQ(h.posts, 0);
    ASSERT_TRUE(store->removeSource(kProjects));
    EXPECT_EQ(h.posts, 1);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(store->sources(), std::vector<HistorySource>{kDisk});
    EXPECT_EQ(HistoryStore::Index::fromJSON(h.indexOnDisk()), store->index());
}

TEST(HistoryStoreKeeping, RemovingFolderSourcesLeavesWholeDisks) {
    StoreHarness h;
    auto store = h.open();
    const HistorySource b{"DISK-UUID", "B"};
    const HistorySource c{"DISK-UUID", "C"};
    for (const auto& source : {kDisk, b, c}) saveDays(*store, source, 1);
    std::vector<std::vector<HistorySource>> seen;
    // Reads the store from inside the notification, so sources() must be callable there and must
    // already show the change being announced.
    const auto token = h.center.subscribe(std::string(HistoryStore::didChangeNotification),
                                          [&](const Notification&) { seen.push_back(store->sources()); });
    ASSERT_TRUE(store->removeFolderSources());
    h.center.unsubscribe(token);
    // One post per removed folder: B goes first and leaves the disk and C, then C goes and leaves
    // the disk.
    EXPECT_EQ(seen, (std::vector<std::vector<HistorySource>>{{kDisk, c}, {kDisk}}));
}

TEST(HistoryStoreKeeping, RemovingFolderSourcesStopsAtTheFirstError) {
    StoreHarness h;
    auto store = h.open();
    for (const auto& source : {kDisk, HistorySource{"DISK-UUID", "B"}, HistorySource{"DISK-UUID", "C"}}) {
        saveDays(*store, source, 1);
    }
    // Makes the index write fail, which the first removal needs before it may let go of a source.
    h.files->fail("writeFileAtomically", "index.json", ENOSPC);
    h.posts = 0;
    ASSERT_FALSE(store->removeFolderSources());
    // One post and not two: the failed removal announces itself, and the second folder is not
    // tried.
    EXPECT_EQ(h.posts, 1);
    EXPECT_EQ(store->sources().size(), 3u);
}

TEST(HistoryStoreKeeping, RemovingEverythingKeepsTheIDsGrowing) {
    StoreHarness h;
    auto store = h.open();
    saveDays(*store, kDisk, 2);
    saveDays(*store, kProjects, 1);
    // Adds a volume log, so that the check for zero log bytes below has something to prove.
    ASSERT_TRUE(store->record({utc(2024, 3, 15), 10, 5, std::nullopt}, "DISK-UUID"));
    writeText(h.directory() / "index.damaged-5.json", "kept aside");
    // `nextID` is the next number to give out, so one less is the highest that can be in use.
    const std::int64_t highest = store->index().nextID - 1;
    h.posts = 0;
    ASSERT_TRUE(store->removeAll());
    EXPECT_EQ(h.posts, 1);
    // The emptied index is written, and the damaged index set aside earlier survives.
    EXPECT_EQ(namesIn(h.directory()), (std::set<std::string>{"index.json", "index.damaged-5.json"}));
    EXPECT_TRUE(store->sources().empty());
    EXPECT_EQ(store->volumeLogsBytes(), 0);
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 16))), kDisk, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved);
    // The counter carries on after removeAll(), so an ID remembered from before cannot come to
    // mean a new snapshot.
    EXPECT_GT(saved->id, highest);
    // Emptying an empty store still writes and posts.
    ASSERT_TRUE(h.open()->removeAll());
}

}  // namespace
}  // namespace sablemere
