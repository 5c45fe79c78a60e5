// What a save cut short leaves in the store is cleared when the store opens, and nothing is ever written
// through a source folder that is a link.
#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {
namespace {

using namespace storefixture;

int errorCode(const HistoryStore::Error& error) {
    const auto* platform = std::get_if<PlatformError>(&error);
    return platform ? platform->code : -1;
}

/// A store with two days of history on disk, and its source folder.
struct StoreLeftovers : ::testing::Test {
    void SetUp() override {
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 13))), kDisk, std::nullopt, std::nullopt));
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
        ASSERT_TRUE(store->record({utc(2024, 3, 14), 10, 5, std::nullopt}, "DISK-UUID"));
        index = store->index();
        folder = h.folderOf(*store, kDisk);
    }

    StoreHarness h;
    HistoryStore::Index index;
    fs::path folder;
};

TEST_F(StoreLeftovers, FilesNoIndexNamesAreRemovedWhenTheStoreOpens) {
    const std::set<std::string> namedFiles = namesIn(folder);
    const std::string dated = index.sources[0].entries[0].file;
    // What kills at every step of a save leave behind.
    writeText(h.directory() / ".index.json.tmp-a1B2c3", "{");
    writeText(h.directory() / "Volumes" / ".DISK-UUID.log.tmp-Zz9Yy8", "half a line");
    writeText(folder / ".7.snap.tmp-Qq1Ww2", "partial");
    writeText(folder / ".current.snap.new.tmp-Ee3Rr4", "partial");
    writeText(folder / "current.snap.new", readText(folder / "current.snap") + "x");
    writeText(folder / "7.snap", readText(folder / dated));
    // Not the store's leftovers: a damaged index kept for inspection, a file of another kind, and a folder
    // that the index does not name (a rebuild could still take it up).
    writeText(h.directory() / "index.damaged-1710000000.json", "{");
    writeText(folder / "notes.txt", "mine");
    const fs::path unnamed = h.directory() / "00000000-0000-0000-0000-000000000001";
    writeText(unnamed / "9.snap", readText(folder / dated));
    writeText(unnamed / ".9.snap.tmp-Tt5Yy6", "partial");

    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    const auto store = h.open();
    EXPECT_EQ(store->index(), index);
    std::set<std::string> expected = namedFiles;
    expected.insert("notes.txt");
    EXPECT_EQ(namesIn(folder), expected);
    EXPECT_EQ(namesIn(h.directory() / "Volumes"), std::set<std::string>{"DISK-UUID.log"});
    EXPECT_TRUE(fs::exists(h.directory() / "index.damaged-1710000000.json"));
    EXPECT_FALSE(fs::exists(h.directory() / ".index.json.tmp-a1B2c3"));
    EXPECT_EQ(namesIn(unnamed), (std::set<std::string>{"9.snap", ".9.snap.tmp-Tt5Yy6"}));
    EXPECT_TRUE(logs->contains("removed 6 files")) << ::testing::PrintToString(logs->lines());
    h.expectIndexNamesOnlyExistingFiles();
}

TEST_F(StoreLeftovers, ASaveStoppedAfterItsIndexWasWrittenIsFinished) {
    const std::string earlier = readText(folder / "current.snap");
    {
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    }
    // The state a kill leaves between writing the index and putting the staged file in place.
    const std::string newer = readText(folder / "current.snap");
    ASSERT_NE(newer, earlier);
    fs::rename(folder / "current.snap", folder / "current.snap.new");
    writeText(folder / "current.snap", earlier);

    const auto store = h.open();
    EXPECT_FALSE(fs::exists(folder / "current.snap.new"));
    EXPECT_EQ(readText(folder / "current.snap"), newer);
    const auto current = store->currentSnapshot(kDisk);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->date(), utc(2024, 3, 15));
}

TEST_F(StoreLeftovers, ASourceFolderThatIsALinkIsNeverWrittenThrough) {
    // The folder moved elsewhere, a link to it in its place.
    const fs::path elsewhere = h.folder.path() / "elsewhere";
    fs::rename(folder, elsewhere);
    fs::create_directory_symlink(elsewhere, folder);
    writeText(elsewhere / "current.snap.new", "not the store's");
    writeText(elsewhere / "99.snap", "not the store's");
    const auto before = namesIn(elsewhere);
    const std::string current = readText(elsewhere / "current.snap");

    const auto store = h.open();
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(errorCode(saved.error()), ENOTDIR);
    EXPECT_EQ(store->index(), index);
    EXPECT_EQ(namesIn(elsewhere), before);
    EXPECT_EQ(readText(elsewhere / "current.snap"), current);
    EXPECT_TRUE(fs::is_symlink(folder));
}

TEST(HistoryStoreLinks, AFileWhereASourceFolderShouldBeFailsTheSave) {
    StoreHarness h;
    {
        auto store = h.open();
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14))), kDisk, std::nullopt, std::nullopt));
    }
    auto store = h.open();
    const fs::path folder = h.folderOf(*store, kDisk);
    fs::remove_all(folder);
    writeText(folder, "a file");
    const auto saved = store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(errorCode(saved.error()), ENOTDIR);
    EXPECT_EQ(readText(folder), "a file");
}

}  // namespace
}  // namespace sablemere
