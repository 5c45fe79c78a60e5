// Every step of a change can fail: the store reports it, keeps what it had, and "index.json" never names a
// file that is not there.
#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

int errorCode(const HistoryStore::Error& error) {
    const auto* platform = std::get_if<PlatformError>(&error);
    return platform ? platform->code : -1;
}

/// A store with a history of two days, then a save on a third day that thins nothing.
struct SaveFailure : ::testing::Test {
    void SetUp() override {
        store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 13))), kDisk, std::nullopt, std::nullopt));
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
        before = store->index();
        indexText = readText(h.directory() / "index.json");
        folder = h.folderOf(*store, kDisk);
        currentText = readText(folder / "current.snap");
        namesBefore = namesIn(folder);
        h.posts = 0;
    }

    /// The store and the disk are as they were before the failed save.
    void expectNothingChanged() {
        EXPECT_EQ(h.posts, 1);
        EXPECT_EQ(store->index(), before);
        EXPECT_EQ(readText(h.directory() / "index.json"), indexText);
        EXPECT_EQ(readText(folder / "current.snap"), currentText);
        EXPECT_EQ(namesIn(folder), namesBefore);
        h.expectIndexNamesOnlyExistingFiles();
    }

    StoreHarness h;
    std::unique_ptr<HistoryStore> store;
    HistoryStore::Index before;
    std::string indexText;
    std::string currentText;
    fs::path folder;
    std::set<std::string> namesBefore;
};

TEST_F(SaveFailure, EachStepThatFailsLeavesTheStoreAsItWas) {
    struct Case {
        std::string operation;
        std::string path;
        int error;
    };
    // The next save takes the ids 5 (current) and 6 (dated).
    for (const Case& c : {Case{"lockFolder", "History", EIO}, Case{"createDirectories", "History", EACCES},
                          Case{"createSourceFolder", folder.filename().string(), ENOSPC},
                          Case{"writeSourceFile", "6.snap", ENOSPC},
                          Case{"writeSourceFile", "current.snap.new", EIO},
                          Case{"writeFileAtomically", "index.json", ENOSPC},
                          Case{"replaceSourceFile", "current.snap", EIO}}) {
        h.posts = 0;
        h.files->fail(c.operation, c.path, c.error);
        const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
        h.files->heal();
        ASSERT_FALSE(saved) << c.operation << " " << c.path;
        EXPECT_EQ(errorCode(saved.error()), c.error) << c.operation << " " << c.path;
        expectNothingChanged();
    }
    // Healed, the same save goes through with the ids that the failures did not use up.
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id, before.nextID);
    h.expectIndexNamesOnlyExistingFiles();
}

TEST_F(SaveFailure, AFailedIndexWriteKeepsTheFilesThatThinningAndTrimmingLetGo) {
    // A limit that the next save passes: the oldest dated snapshot would go.
    auto limited = h.open(HistoryStore::storedBytes(before) + 10);
    h.files->fail("writeFileAtomically", "index.json", ENOSPC);
    const auto saved = limited->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(limited->index(), before);
    EXPECT_EQ(namesIn(folder), namesBefore);
    h.expectIndexNamesOnlyExistingFiles();

    h.files->heal();
    ASSERT_TRUE(limited->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    EXPECT_LE(limited->storedBytes(), limited->sizeLimit());
    EXPECT_FALSE(fs::exists(folder / before.sources[0].entries[0].file));
    h.expectIndexNamesOnlyExistingFiles();
}

TEST(HistoryStoreFailure, AFailedFirstSaveLeavesNoFolderBehind) {
    StoreHarness h;
    auto store = h.open();
    h.files->fail("writeFileAtomically", "index.json", ENOSPC);
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(h.posts, 1);
    EXPECT_TRUE(store->index().sources.empty());
    EXPECT_EQ(namesIn(h.directory()), std::set<std::string>{});
}

TEST(HistoryStoreFailure, AFileWhereTheStoreFolderShouldBe) {
    StoreHarness h;
    writeText(h.directory(), "a file, not a folder");
    auto store = h.open();
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(errorCode(saved.error()), ENOTDIR);
    EXPECT_EQ(h.posts, 1);
    EXPECT_FALSE(store->writeIndex());
    const auto recorded = store->record({utc(2024, 3, 15), 10, 5, std::nullopt}, "DISK-UUID");
    ASSERT_FALSE(recorded);
    EXPECT_EQ(h.posts, 2);
    EXPECT_EQ(readText(h.directory()), "a file, not a folder");
}

TEST(HistoryStoreFailure, UndeletableFilesDoNotFailTheSave) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 13, 8))), kDisk, std::nullopt, std::nullopt));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    auto limited = h.open(1);
    h.files->fail("removeFile", ".snap", EACCES);
    const auto saved = limited->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved);
    // Trimmed from the index, the files stay where they could not be deleted.
    EXPECT_EQ(limited->entries(kDisk).size(), 1u);
    EXPECT_EQ(namesIn(h.folderOf(*limited, kDisk)).size(), 5u);
}

TEST(HistoryStoreFailure, ChangesOfEntriesKeepWhatTheyHadWhenTheIndexCannotBeWritten) {
    StoreHarness h;
    auto store = h.open();
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    const auto before = store->index();
    const std::string text = readText(h.directory() / "index.json");
    const std::int64_t dated = store->entries(kDisk)[0].id;
    h.files->fail("writeFileAtomically", "index.json", ENOSPC);
    h.posts = 0;
    EXPECT_FALSE(store->keep(dated, kDisk, "note"));
    EXPECT_FALSE(store->unkeep(dated, kDisk));
    EXPECT_FALSE(store->markCurrentOutOfDate(kDisk));
    EXPECT_FALSE(store->removeSource(kDisk));
    EXPECT_FALSE(store->removeAll());
    EXPECT_EQ(h.posts, 5);
    EXPECT_EQ(store->index(), before);
    EXPECT_EQ(readText(h.directory() / "index.json"), text);
    // The source's folder is deleted only once the index no longer names it.
    h.expectIndexNamesOnlyExistingFiles();
}

}  // namespace
}  // namespace sablemere
