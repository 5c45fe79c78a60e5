// Two stores over one folder, as the application and the command-line client have them.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

// Both stores are opened before anything is saved, so the client starts with an empty index in
// memory and must read the folder's index again before it writes. The application takes ids 1 and
// 2, the client 3 and 4, which leaves nextID at 5.
TEST(HistoryStoreSharing, NeitherWriterLosesTheOthersEntries) {
    StoreHarness h;
    auto app = h.open();
    auto client = h.open();
    ASSERT_TRUE(app->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(client->save(encoded(snapshotAt(utc(2024, 3, 15))), kProjects, std::nullopt, std::nullopt));
    EXPECT_EQ(client->sources(), (std::vector<HistorySource>{kDisk, kProjects}));
    // Ids stay unique: the client went on from where the application stopped.
    EXPECT_EQ(client->currentEntry(kProjects)->id, 3);
    EXPECT_EQ(client->index().nextID, 5);

    // The application picks up the client's source before its own next change.
    const std::int64_t clientEntry = client->entries(kProjects)[0].id;
    ASSERT_TRUE(app->keep(clientEntry, kProjects, "from the other writer"));
    EXPECT_EQ(app->sources(), (std::vector<HistorySource>{kDisk, kProjects}));
    // This change to the other source must carry along the application's keep, which the client
    // has not seen yet. Writing from the client's memory alone would undo it.
    ASSERT_TRUE(client->markCurrentOutOfDate(kDisk));
    EXPECT_TRUE(client->entries(kProjects)[0].isKept);

    // The file is compared with the client's index because the client wrote last; the
    // application's copy in memory predates the mark.
    const auto onDisk = HistoryStore::Index::fromJSON(h.indexOnDisk());
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(*onDisk, client->index());
    EXPECT_TRUE(onDisk->sources[0].current->isOutOfDate());
    EXPECT_TRUE(onDisk->sources[1].entries[0].isKept);
    h.expectIndexNamesOnlyExistingFiles();
}

// The client is opened after the save, so both stores know kProjects when the client removes it.
// If the application then wrote its index from memory, the source would come back with entries
// whose files are gone.
TEST(HistoryStoreSharing, ARemovalByTheOtherWriterStaysRemoved) {
    StoreHarness h;
    auto app = h.open();
    ASSERT_TRUE(app->save(encoded(snapshotAt(utc(2024, 3, 14))), kProjects, std::nullopt, std::nullopt));
    auto client = h.open();
    ASSERT_TRUE(client->removeSource(kProjects));
    ASSERT_TRUE(app->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    EXPECT_EQ(app->sources(), std::vector<HistorySource>{kDisk});
    h.expectIndexNamesOnlyExistingFiles();
}

// The clock stands at half a second past 1700000000, and the name of the moved file carries whole
// seconds with the fraction dropped.
TEST(HistoryStoreSharing, AnIndexDamagedBehindTheStoresBackIsMovedAsideAndReplaced) {
    StoreHarness h(Date::fromUnixSeconds(1'700'000'000.5));
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    writeText(h.directory() / "index.json", "{ torn");
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    EXPECT_EQ(readText(h.directory() / "index.damaged-1700000000.json"), "{ torn");
    // The damaged file can no longer supply the entry of 14 March, so it must come from the
    // store's memory. Together with the new one of 15 March that makes two.
    EXPECT_EQ(store->entries(kDisk).size(), 2u);
    EXPECT_EQ(HistoryStore::Index::fromJSON(h.indexOnDisk()), store->index());
}

TEST(HistoryStoreSharing, AWriterWaitsForTheFolderLock) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    const Snapshot::Encoded next = encoded(snapshotAt(utc(2024, 3, 15)));
    std::atomic<bool> saved = false;
    // The lock is taken through a separate file system object in the same process, so it has to
    // hold off another thread here and not only another process.
    auto held = HistoryFileSystem{}.lockFolder(h.directory());
    ASSERT_TRUE(held);
    // From here to the join only EXPECT is used: an ASSERT would leave the test early, and
    // destroying a std::thread that is still joinable ends the whole process.
    std::thread writer([&] {
        EXPECT_TRUE(store->save(next, kDisk, std::nullopt, std::nullopt));
        saved = true;
    });
    // Whatever the machine's speed, the save cannot end while the lock is held elsewhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(saved);
    { [[maybe_unused]] auto released = std::move(held).value(); }
    // Only after the join may the test thread look at the store again, as the writer may be
    // changing its index until then.
    writer.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(store->entries(kDisk).size(), 2u);
}

// A save made by a changing copy on another thread, as the application makes it so that its GUI thread does
// not wait for the disk: the store takes up its index and posts its notices as its own, after the save.
TEST(HistoryStoreSharing, AChangingCopySavesOnAnotherThreadAndTheStoreTakesItUp) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    const int postsBefore = h.posts;
    const Snapshot::Encoded next = encoded(snapshotAt(utc(2024, 3, 15)));
    // The first save wrote its files from the test's own thread. Forgetting those calls leaves
    // only the copy's writes for the thread check below.
    h.files->forgetCalls();

    auto copy = store->changingCopy();
    // Written by the writer and read after the join, which orders the two accesses; no lock is
    // needed.
    std::thread::id writerThread;
    std::thread writer([&] {
        writerThread = std::this_thread::get_id();
        // Two separate changes, a reading and a save, so that the order of their notices can be
        // told apart when the store takes them up. The reading uses no id; the save takes 3 and 4.
        ASSERT_TRUE(copy->record(VolumeMeasurement{utc(2024, 3, 15), 500, 100, std::nullopt}, "DISK-UUID"));
        ASSERT_TRUE(copy->save(next, kDisk, 3, true));
    });
    writer.join();
    EXPECT_EQ(h.posts, postsBefore) << "the copy posts nothing from its thread";
    EXPECT_EQ(store->entries(kDisk).size(), 1u) << "the store is not changed behind its back";
    EXPECT_EQ(h.files->threadsOf("writeSourceFile"), std::set<std::thread::id>{writerThread});

    std::vector<std::int64_t> currentAtNotice;
    // Notes which current snapshot the store shows at the moment of each notice. Id 1 is the one
    // from before the copy, id 3 the one the copy saved.
    const auto token = h.center.subscribe(std::string(HistoryStore::didChangeNotification), [&](const Notification&) {
        currentAtNotice.push_back(store->currentEntry(kDisk)->id);
    });
    // Runs on the test's own thread after the writer has ended, so both the change of the store's
    // index and the notices happen here.
    store->takeUp(*copy);
    h.center.unsubscribe(token);
    EXPECT_EQ(h.posts, postsBefore + 2) << "one notice for the reading, one for the save";
    EXPECT_EQ(currentAtNotice, (std::vector<std::int64_t>{1, 3}))
        << "the reading's notice comes before the store holds the save, the save's after";
    EXPECT_EQ(h.senders.back(), store.get());
    EXPECT_EQ(store->index(), copy->index());
    EXPECT_EQ(store->currentEntry(kDisk)->issueCount, 3);
    EXPECT_EQ(store->volumeMeasurements("DISK-UUID").size(), 1u);
    EXPECT_EQ(HistoryStore::Index::fromJSON(h.indexOnDisk()), store->index());

    // The store's own next change goes on from the copy's: ids stay unique.
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 16))), kDisk, std::nullopt, std::nullopt));
    // The copy's save ended with nextID at 5, so this one takes 5 and 6. Had the store counted on
    // from its own first save, it would have given out 3 and 4 again.
    EXPECT_EQ(store->index().nextID, 7);
    h.expectIndexNamesOnlyExistingFiles();
}

// The copy's index is older than the store's by the time it is taken up. Putting it in place as it
// stands would lose the mark in memory while the file on disk still has it.
TEST(HistoryStoreSharing, AChangeTheStoreMadeAfterTheCopysSaveIsKeptWhenItTakesTheCopyUp) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    auto copy = store->changingCopy();
    ASSERT_TRUE(copy->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    // Made before the copy was taken up: the store takes up the copy's index from disk first, as it would
    // another process's.
    ASSERT_TRUE(store->markCurrentOutOfDate(kDisk));
    store->takeUp(*copy);
    EXPECT_EQ(store->entries(kDisk).size(), 2u);
    EXPECT_TRUE(store->currentEntry(kDisk)->isOutOfDate()) << "the later change stands";
    EXPECT_EQ(HistoryStore::Index::fromJSON(h.indexOnDisk()), store->index());
}

TEST(HistoryStoreSharing, AFailedSaveOfAChangingCopyLeavesTheStoreAsItWasAndStillNotifies) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    const auto before = store->index();
    const int postsBefore = h.posts;
    // The failure is set on the harness's files and strikes the copy's write, so a copy works
    // through the same file system object as its store. Only the write of index.json fails.
    h.files->fail("writeFileAtomically", "index.json", ENOSPC);
    auto copy = store->changingCopy();
    EXPECT_FALSE(copy->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    // Healed before the take-up, so that what follows shows the effect of the failed save alone.
    h.files->heal();
    store->takeUp(*copy);
    // The comparison covers nextID as well as the sources: a failed save uses up no ids in the
    // store.
    EXPECT_EQ(store->index(), before);
    EXPECT_EQ(h.posts, postsBefore + 1) << "a save posts whether it succeeds or not";
    h.expectIndexNamesOnlyExistingFiles();
}

}  // namespace
}  // namespace sablemere
