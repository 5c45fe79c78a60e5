// What a save cut short leaves in the store is cleared when the store opens, and nothing is ever written
// through a source folder that is a link.
#include <algorithm>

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

TEST_F(StoreLeftovers, ASnapshotThatDoesNotReadIsMovedAsideNeverDeleted) {
    // The index lost and rebuilt without a dated snapshot that does not read: the sweep that follows
    // finds a dated file the index does not name, and keeps it aside for the user.
    const std::string dated = index.sources[0].entries[0].file;
    std::string damaged = readText(folder / dated);
    damaged.resize(damaged.size() / 2);
    writeText(folder / dated, damaged);
    // One named by no index, as another's copy might leave it, and one whose damaged name is taken.
    writeText(folder / "77.snap", "FRWZ\x06 not a stream");
    writeText(folder / "77.snap.damaged", "kept from before");
    fs::remove(h.directory() / "index.json");

    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    const auto store = h.open();
    EXPECT_EQ(store->entries(kDisk).size(), index.sources[0].entries.size() - 1);
    EXPECT_FALSE(fs::exists(folder / dated));
    EXPECT_EQ(readText(folder / (dated + ".damaged")), damaged);
    EXPECT_EQ(readText(folder / "77.snap.damaged"), "kept from before");
    EXPECT_EQ(readText(folder / "77.snap.damaged-2"), "FRWZ\x06 not a stream");
    EXPECT_EQ(store->damagedFiles(kDisk), (std::vector<std::string>{dated + ".damaged", "77.snap.damaged", "77.snap.damaged-2"}));
    EXPECT_TRUE(logs->contains("the rebuilt index leaves out")) << ::testing::PrintToString(logs->lines());
    EXPECT_TRUE(logs->contains("could not be read; moved aside as " + dated + ".damaged"));
    EXPECT_FALSE(logs->contains("removed"));

    // A store opened again finds nothing more to move or delete, and still tells of the files aside.
    logs->clear();
    const auto again = h.open();
    EXPECT_EQ(again->damagedFiles(kDisk).size(), 3u);
    EXPECT_FALSE(logs->contains("moved aside"));
}

TEST_F(StoreLeftovers, ASnapshotThatAReadRefusesIsNamedAndLoggedOnceUntilItIsReplaced) {
    std::string current = readText(folder / "current.snap");
    current.resize(current.size() - 8);
    writeText(folder / "current.snap", current);
    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    auto store = h.open();
    EXPECT_FALSE(store->currentSnapshot(kDisk));
    EXPECT_FALSE(store->currentSnapshot(kDisk));
    const std::string named = index.sources[0].folder + "/current.snap";
    EXPECT_EQ(store->unreadableFiles(kDisk), std::vector<std::string>{named});
    EXPECT_EQ(store->unreadableFiles(HistorySource{"DISK-UUID", "Users/ann"}), std::vector<std::string>{named});
    const std::vector<std::string> lines = logs->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("could not be read") != std::string::npos; }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(logs->contains("the snapshot " + named + " could not be read: the snapshot file is damaged"));

    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15))), kDisk, std::nullopt, std::nullopt));
    EXPECT_TRUE(store->currentSnapshot(kDisk));
    EXPECT_TRUE(store->unreadableFiles(kDisk).empty());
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
