// Two stores over one folder, as the application and the command-line client have them.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "History/HistoryStoreFixture.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

// Both stores open before anything is saved, so neither has the other's entries in memory. The
// second save has to build on the index in the folder, not on what its own store read at the
// start.
TEST(HistoryStoreSharing, NeitherWriterLosesTheOthersEntries) {
    StoreHarness h;
    auto app = h.open();
    auto client = h.open();
    ASSERT_TRUE(app->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(client->save(encoded(snapshotAt(utc(2024, 3, 15))), kProjects, std::nullopt, std::nullopt));
    EXPECT_EQ(client->sources(), (std::vector<HistorySource>{kDisk, kProjects}));
    // Ids stay unique: the client went on from where the application stopped.
    EXPECT_EQ(client->currentEntry(kProjects)->id, 3);
    // The client's save took two ids, 3 and 4, so 5 is next.
    EXPECT_EQ(client->index().nextID, 5);

    // The application picks up the client's source before its own next change.
    const std::int64_t clientEntry = client->entries(kProjects)[0].id;
    ASSERT_TRUE(app->keep(clientEntry, kProjects, "from the other writer"));
    EXPECT_EQ(app->sources(), (std::vector<HistorySource>{kDisk, kProjects}));
    // The client's next change must keep the mark that the application has just written; writing
    // back its older view would lose it.
    ASSERT_TRUE(client->markCurrentOutOfDate(kDisk));
    EXPECT_TRUE(client->entries(kProjects)[0].isKept);

    const auto onDisk = HistoryStore::Index::fromJSON(h.indexOnDisk());
    ASSERT_TRUE(onDisk.has_value());
    // The client wrote last, so its index is the one that matches the file.
    EXPECT_EQ(*onDisk, client->index());
    EXPECT_TRUE(onDisk->sources[0].current->isOutOfDate());
    EXPECT_TRUE(onDisk->sources[1].entries[0].isKept);
    h.expectIndexNamesOnlyExistingFiles();
}

// The application still knows kProjects from its own save when the client removes it. Writing that
// remembered list back with the next save would revive the source.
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

// The clock's half second is dropped in the name of the file moved aside.
TEST(HistoryStoreSharing, AnIndexDamagedBehindTheStoresBackIsMovedAsideAndReplaced) {
    StoreHarness h(Date::fromUnixSeconds(1'700'000'000.5));
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    writeText(h.directory() / "index.json", "{ torn");
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    EXPECT_EQ(readText(h.directory() / "index.damaged-1700000000.json"), "{ torn");
    // The first snapshot is still listed, although the index that recorded it had become
    // unreadable.
    EXPECT_EQ(store->entries(kDisk).size(), 2u);
    EXPECT_EQ(HistoryStore::Index::fromJSON(h.indexOnDisk()), store->index());
}

TEST(HistoryStoreSharing, AWriterWaitsForTheFolderLock) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    const Snapshot::Encoded next = encoded(snapshotAt(utc(2024, 3, 15)));
    std::atomic<bool> saved = false;
    auto held = HistoryFileSystem{}.lockFolder(h.directory());
    ASSERT_TRUE(held);
    std::thread writer([&] {
        EXPECT_TRUE(store->save(next, kDisk, std::nullopt, std::nullopt));
        saved = true;
    });
    // Whatever the machine's speed, the save cannot end while the lock is held elsewhere.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An EXPECT, because leaving the test here would destroy a joinable thread and end the
    // process. The ASSERT on the lock comes before the thread starts.
    EXPECT_FALSE(saved);
    { [[maybe_unused]] auto released = std::move(held).value(); }
    // Has to follow the release of the lock above, or this would wait for a writer that is itself
    // waiting.
    writer.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(store->entries(kDisk).size(), 2u);
}

}  // namespace
}  // namespace sablemere
